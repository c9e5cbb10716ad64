/*
 * Builds the dialog with the product name, version and OK button, and lets it double as a password
 * prompt. The constructor creates the password panel in both modes, and showEvent() shows or hides
 * it by promptMode_. OK runs the check in prompt mode, stores the verdict in accepted_ and closes
 * the box, after which the caller reads passwordAccepted().
 */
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

    auto *namePanel = new QFrame(this);
    namePanel->setObjectName(QStringLiteral("Panel1"));
    namePanel->setFrameShape(QFrame::Panel);
    namePanel->setFrameShadow(QFrame::Raised);
    auto *productName = new QLabel(QStringLiteral("Вельтрано"), namePanel);
    productName->setObjectName(QStringLiteral("ProductName"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    font.setUnderline(true);
    productName->setFont(font);
    productName->setStyleSheet(QStringLiteral("color: navy"));
    auto *version = new QLabel(QStringLiteral("Версия: ") + programVersionText(), namePanel);
    version->setObjectName(QStringLiteral("Version"));
    auto *panelLayout = new QVBoxLayout(namePanel);
    panelLayout->addWidget(productName);
    panelLayout->addWidget(version);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // As the default button it also answers Enter typed in the password field.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutBox::checkPasswordAndClose);

    passwordPanel_ = new QWidget(this);
    passwordPanel_->setObjectName(QStringLiteral("Panel2"));
    auto *passwordLabel = new QLabel(QStringLiteral("Пароль"), passwordPanel_);
    passwordEdit_ = new QLineEdit(passwordPanel_);
    passwordEdit_->setObjectName(QStringLiteral("MaskEdit1"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    auto *passwordLayout = new QHBoxLayout(passwordPanel_);
    passwordLayout->addWidget(passwordLabel);
    passwordLayout->addWidget(passwordEdit_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(namePanel);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->addWidget(passwordPanel_);
    // Ties the dialog to its layout's size hint, so it shrinks when the password panel is hidden
    // and can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AboutBox::programVersionText()
{
    return ws::ProgramVersionText();
}

void AboutBox::showEvent(QShowEvent *e)
{
    // Outside prompt mode the box is shorter by the password panel.
    passwordPanel_->setVisible(promptMode_);
    if (promptMode_)
        passwordEdit_->setFocus();
    QDialog::showEvent(e);
}

// The box closes on a wrong password too, so the dialog's Accepted result says nothing about it;
// passwordAccepted() does.
void AboutBox::checkPasswordAndClose()
{
    // With no check function the password counts as refused. Outside prompt mode accepted_ stays
    // false.
    if (promptMode_)
        accepted_ = check_ && check_(passwordEdit_->text());
    accept();
}
