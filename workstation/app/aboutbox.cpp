#include "workstation/app/aboutbox.h"

#include "workstation/core/programversion.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

AboutBox::AboutBox(QWidget *parent, bool promptMode, std::function<bool(const QString &)> check)
    : QDialog(parent), promptMode_(promptMode), check_(std::move(check))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе..."));

    auto *panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameShape(QFrame::Panel);
    panel1->setFrameShadow(QFrame::Raised);
    auto *productName = new QLabel(QStringLiteral("Вельтрано"), panel1);
    productName->setObjectName(QStringLiteral("ProductName"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    font.setUnderline(true);
    productName->setFont(font);
    productName->setStyleSheet(QStringLiteral("color: navy"));
    auto *version = new QLabel(QStringLiteral("Версия: ") + programVersionText(), panel1);
    version->setObjectName(QStringLiteral("Version"));
    auto *panelLayout = new QVBoxLayout(panel1);
    panelLayout->addWidget(productName);
    panelLayout->addWidget(version);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutBox::OKButtonClick);

    panel2_ = new QWidget(this);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    auto *passwordLabel = new QLabel(QStringLiteral("Пароль"), panel2_);
    maskEdit_ = new QLineEdit(panel2_);
    maskEdit_->setObjectName(QStringLiteral("MaskEdit1"));
    maskEdit_->setEchoMode(QLineEdit::Password);
    auto *passwordLayout = new QHBoxLayout(panel2_);
    passwordLayout->addWidget(passwordLabel);
    passwordLayout->addWidget(maskEdit_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->addWidget(panel2_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AboutBox::programVersionText()
{
    return ws::ProgramVersionText();
}

void AboutBox::showEvent(QShowEvent *e)
{
    // Outside prompt mode the box is shorter by the password panel.
    panel2_->setVisible(promptMode_);
    if (promptMode_)
        maskEdit_->setFocus();
    QDialog::showEvent(e);
}

void AboutBox::OKButtonClick()
{
    if (promptMode_)
        accepted_ = check_ && check_(maskEdit_->text());
    accept();
}
