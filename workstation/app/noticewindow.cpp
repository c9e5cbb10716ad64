#include "workstation/app/noticewindow.h"

#include "workstation/core/workstationstate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

AlarmNoticeWindow::AlarmNoticeWindow(ws::WorkstationState &state, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      state_(state)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Обнаружена ошибка!"));
    notebook_ = new QStackedWidget(this);
    notebook_->setObjectName(QStringLiteral("Notebook1"));

    auto *error = new QWidget(notebook_);
    error->setObjectName(QStringLiteral("PAGE_ERROR"));
    auto *image1 = label("Image1", QString(), error);
    image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    label1_ = label("Label1", QStringLiteral("Счетчик № "), error);
    label4_ = label("Label4", QStringLiteral("система: "), error);
    label2_ = label("Label2", QStringLiteral("состояние:  "), error);
    auto *label3 = label("Label3", QStringLiteral("Выводить информацию о текущей ошибке?"), error);
    auto *button1 = button("Button1", QStringLiteral("Да"), error);
    button2_ = button("Button2", QStringLiteral("Нет"), error);
    auto *texts = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(label1_), static_cast<QWidget *>(label4_),
                       static_cast<QWidget *>(label2_), static_cast<QWidget *>(label3)})
        texts->addWidget(w);
    auto *answers = new QHBoxLayout;
    answers->addStretch();
    answers->addWidget(button1);
    answers->addWidget(button2_);
    texts->addLayout(answers);
    auto *errorLayout = new QHBoxLayout(error);
    errorLayout->addWidget(image1, 0, Qt::AlignTop);
    errorLayout->addLayout(texts);

    auto *signal = new QWidget(notebook_);
    signal->setObjectName(QStringLiteral("PAGE_SIGNAL"));
    auto *image2 = label("Image2", QString(), signal);
    image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    label5_ = label("Label5", QStringLiteral("Счетчик № "), signal);
    label8_ = label("Label8", QStringLiteral("адрес: "), signal);
    panel1_ = label("Panel1", QStringLiteral("Состояние:"), signal);
    panel1_->setAutoFillBackground(true);
    QPalette red = panel1_->palette();
    red.setColor(QPalette::Window, Qt::red);
    panel1_->setPalette(red);
    auto *button3 = button("Button3", QStringLiteral("OK"), signal);
    auto *signalTexts = new QVBoxLayout;
    signalTexts->addWidget(label5_);
    signalTexts->addWidget(label8_);
    signalTexts->addWidget(panel1_);
    signalTexts->addWidget(button3, 0, Qt::AlignRight);
    auto *signalLayout = new QHBoxLayout(signal);
    signalLayout->addWidget(image2, 0, Qt::AlignTop);
    signalLayout->addLayout(signalTexts);

    notebook_->addWidget(error);
    notebook_->addWidget(signal);
    checkBox2_ = new QCheckBox(QStringLiteral("Звук"), this);
    checkBox2_->setObjectName(QStringLiteral("CheckBox2"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(notebook_);
    layout->addWidget(checkBox2_);

    connect(button1, &QPushButton::clicked, this, &AlarmNoticeWindow::Button1Click);
    connect(button3, &QPushButton::clicked, this, &AlarmNoticeWindow::Button1Click);
    connect(button2_, &QPushButton::clicked, this, &AlarmNoticeWindow::Button2Click);
    state_.AlarmWindowShown = true;
}

AlarmNoticeWindow::~AlarmNoticeWindow()
{
    state_.AlarmWindowShown = false;
}

void AlarmNoticeWindow::centreOnParent()
{
    if (QWidget *p = parentWidget()) {
        adjustSize();
        move(p->geometry().center() - rect().center());
    }
}

void AlarmNoticeWindow::showErrorNotice(const ws::ErrorNotice &notice)
{
    setWindowTitle(QStringLiteral("Обнаружена ошибка!"));
    notebook_->setCurrentIndex(0);
    label1_->setText(notice.label1);
    label4_->setText(notice.label4);
    label2_->setText(notice.label2);
    checkBox2_->setChecked(notice.sound);
    acknowledgeIndex_ = notice.recordIndex;
    acknowledgeGeneration_ = state_.meters.generation;
    centreOnParent();
    show();
}

void AlarmNoticeWindow::showSignalNotice(const ws::SignalNotice &notice)
{
    setWindowTitle(QStringLiteral("Сигнализация!"));
    notebook_->setCurrentIndex(1);
    label5_->setText(notice.label5);
    label8_->setText(notice.label8);
    panel1_->setText(notice.panel1);
    checkBox2_->setChecked(notice.sound);
    acknowledgeIndex_ = -1;
    centreOnParent();
    show();
}

void AlarmNoticeWindow::raiseNotice()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void AlarmNoticeWindow::Button1Click()
{
    close();
}

void AlarmNoticeWindow::Button2Click()
{
    ws::MeterStateSets &m = state_.meters;
    {
        QMutexLocker locker(&m.lock);
        // The index is only good for the set it was taken from.
        if (m.generation == acknowledgeGeneration_ && m.validIndex(acknowledgeIndex_))
            m.shown[size_t(acknowledgeIndex_)].AlarmAcknowledged = true;
    }
    close();
}

void AlarmNoticeWindow::FormClose()
{
    state_.settings.timer.F_errsnd = checkBox2_->isChecked();
    if (control_)
        control_->noticeClosed();
}


void AlarmNoticeWindow::done(int result)
{
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (wasVisible)
        FormClose();
}
