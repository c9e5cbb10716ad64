/*
 * Builds the alarm notice dialog with two stacked pages and fills one of them for each notice.
 * Showing a notice copies its ready texts and sound flag into the widgets, keeps the key of the
 * heat system an error notice concerns, and returns without waiting for an answer. Each button
 * ends in close(), which QDialog leads through reject() to done(); there the sound check box goes
 * back into the settings and the control given by setNoticeControl is told.
 */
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
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("Notebook1"));

    auto *error = new QWidget(pages_);
    error->setObjectName(QStringLiteral("PAGE_ERROR"));
    auto *image1 = label("Image1", QString(), error);
    image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    meterText_ = label("Label1", QStringLiteral("Счетчик № "), error);
    systemText_ = label("Label4", QStringLiteral("система: "), error);
    errorStateText_ = label("Label2", QStringLiteral("состояние:  "), error);
    auto *label3 = label("Label3", QStringLiteral("Выводить информацию о текущей ошибке?"), error);
    auto *button1 = button("Button1", QStringLiteral("Да"), error);
    noButton_ = button("Button2", QStringLiteral("Нет"), error);
    auto *texts = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(meterText_), static_cast<QWidget *>(systemText_),
                       static_cast<QWidget *>(errorStateText_), static_cast<QWidget *>(label3)})
        texts->addWidget(w);
    auto *answers = new QHBoxLayout;
    answers->addStretch();
    answers->addWidget(button1);
    answers->addWidget(noButton_);
    texts->addLayout(answers);
    auto *errorLayout = new QHBoxLayout(error);
    errorLayout->addWidget(image1, 0, Qt::AlignTop);
    errorLayout->addLayout(texts);

    auto *signal = new QWidget(pages_);
    signal->setObjectName(QStringLiteral("PAGE_SIGNAL"));
    auto *image2 = label("Image2", QString(), signal);
    image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    signalMeterText_ = label("Label5", QStringLiteral("Счетчик № "), signal);
    addressText_ = label("Label8", QStringLiteral("адрес: "), signal);
    signalStateText_ = label("Panel1", QStringLiteral("Состояние:"), signal);
    // A label leaves its background to the parent unless told to fill it; without this the red
    // Window colour set below would not be seen.
    signalStateText_->setAutoFillBackground(true);
    QPalette red = signalStateText_->palette();
    red.setColor(QPalette::Window, Qt::red);
    signalStateText_->setPalette(red);
    auto *button3 = button("Button3", QStringLiteral("OK"), signal);
    auto *signalTexts = new QVBoxLayout;
    signalTexts->addWidget(signalMeterText_);
    signalTexts->addWidget(addressText_);
    signalTexts->addWidget(signalStateText_);
    signalTexts->addWidget(button3, 0, Qt::AlignRight);
    auto *signalLayout = new QHBoxLayout(signal);
    signalLayout->addWidget(image2, 0, Qt::AlignTop);
    signalLayout->addLayout(signalTexts);

    // The order of these two calls gives the page numbers, error 0 and signal 1, which
    // showErrorNotice and showSignalNotice pass to setCurrentIndex; swapped, each notice would
    // open the other's page.
    pages_->addWidget(error);
    pages_->addWidget(signal);
    soundBox_ = new QCheckBox(QStringLiteral("Звук"), this);
    soundBox_->setObjectName(QStringLiteral("CheckBox2"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(soundBox_);

    connect(button1, &QPushButton::clicked, this, &QWidget::close);
    connect(button3, &QPushButton::clicked, this, &QWidget::close);
    connect(noButton_, &QPushButton::clicked, this, &AlarmNoticeWindow::acknowledgeAndClose);
    state_.AlarmWindowShown = true;
}

AlarmNoticeWindow::~AlarmNoticeWindow()
{
    state_.AlarmWindowShown = false;
}

void AlarmNoticeWindow::centreOnParent()
{
    if (QWidget *p = parentWidget()) {
        // The size has to be settled before the centre is taken, since the texts differ in length
        // from notice to notice. A 300 x 150 window over a parent centred at (500, 400) has its
        // own centre at (149, 74) and so moves to (351, 326).
        adjustSize();
        move(p->geometry().center() - rect().center());
    }
}

void AlarmNoticeWindow::showErrorNotice(const ws::ErrorNotice &notice)
{
    setWindowTitle(QStringLiteral("Обнаружена ошибка!"));
    pages_->setCurrentIndex(0);
    meterText_->setText(notice.meterText);
    systemText_->setText(notice.systemText);
    errorStateText_->setText(notice.stateText);
    soundBox_->setChecked(notice.sound);
    // The shown set belongs to this thread: read without the lock.
    const ws::MeterStateSets &m = state_.meters;
    // An index outside the records gives key 0, with which "Нет" closes the window and marks
    // nothing.
    acknowledgeKey_ = m.validIndex(notice.recordIndex) ? m.shown[size_t(notice.recordIndex)].MeterKey : 0;
    centreOnParent();
    show();
}

void AlarmNoticeWindow::showSignalNotice(const ws::SignalNotice &notice)
{
    setWindowTitle(QStringLiteral("Сигнализация!"));
    pages_->setCurrentIndex(1);
    signalMeterText_->setText(notice.meterText);
    addressText_->setText(notice.addressText);
    signalStateText_->setText(notice.stateText);
    soundBox_->setChecked(notice.sound);
    // Drops the key of an earlier error notice, which acknowledgeAndClose would otherwise still
    // find and mark.
    acknowledgeKey_ = 0;
    centreOnParent();
    show();
}

void AlarmNoticeWindow::raiseNotice()
{
    // raise() changes the stacking order but does not bring back a minimised window, so that comes
    // first.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void AlarmNoticeWindow::acknowledgeAndClose()
{
    ws::MeterStateSets &m = state_.meters;
    {
        // The lock spans both the search and the write, so the index found still fits when the
        // flag is set. The block ends before close(), because closing calls the notice control and
        // that call must not run with the lock held.
        QMutexLocker locker(&m.lock);
        // By the heat system's key: the records may have been rebuilt meanwhile.
        const int index = acknowledgeKey_ != 0 ? m.indexOfKey(acknowledgeKey_) : -1;
        if (index >= 0)
            m.shown[size_t(index)].AlarmAcknowledged = true;
    }
    close();
}

void AlarmNoticeWindow::keepSoundAndReportClosed()
{
    state_.settings.timer.F_errsnd = soundBox_->isChecked();
    // The control is null until setNoticeControl is called; a closing before that still keeps the
    // sound setting.
    if (control_)
        control_->noticeClosed();
}

void AlarmNoticeWindow::done(int result)
{
    // Asked before the base call, which hides the window. A done() on a window already hidden then
    // neither writes F_errsnd again nor reports a second closing.
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (wasVisible)
        keepSoundAndReportClosed();
}
