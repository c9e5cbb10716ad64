/*
 * Turns the prompter's questions into modal Qt dialogs and their outcome back into its answers.
 * For a message, the button set becomes an ordered list of answers, each answer gets a button with
 * its own text and role, and the clicked button is looked up again to find its answer. Both
 * dialogs live on the stack and block the caller in exec(), while window events go on being
 * handled. refuseStart() uses the same message box for a program that must end before it has
 * begun.
 */
#include "platform/widgets/widgetprompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::NoIcon: return QMessageBox::NoIcon;
    case Prompter::Information: return QMessageBox::Information;
    case Prompter::Warning: return QMessageBox::Warning;
    case Prompter::Critical: return QMessageBox::Critical;
    case Prompter::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The order matters: message() makes the first entry the default button. The list is never empty,
// even for a value outside the enum, and message() relies on that when it takes front().
std::vector<Prompter::Answer> buttonAnswers(Prompter::Buttons buttons)
{
    switch (buttons) {
    case Prompter::OkOnly: return {Prompter::Ok};
    case Prompter::OkCancel: return {Prompter::Ok, Prompter::Cancel};
    case Prompter::YesNo: return {Prompter::Yes, Prompter::No};
    case Prompter::YesNoCancel: return {Prompter::Yes, Prompter::No, Prompter::Cancel};
    case Prompter::AbortRetryIgnore: return {Prompter::Abort, Prompter::Retry, Prompter::Ignore};
    case Prompter::RetryCancel: return {Prompter::Retry, Prompter::Cancel};
    }
    return {Prompter::Ok};
}

QString buttonText(Prompter::Answer answer)
{
    switch (answer) {
    case Prompter::Ok: return QStringLiteral("OK");
    case Prompter::Cancel: return QStringLiteral("Отмена");
    case Prompter::Abort: return QStringLiteral("Прервать");
    case Prompter::Retry: return QStringLiteral("Повтор");
    case Prompter::Ignore: return QStringLiteral("Пропустить");
    case Prompter::Yes: return QStringLiteral("Да");
    case Prompter::No: return QStringLiteral("Нет");
    }
    return QString();
}

// The role decides where the platform's style places the button; it does not decide the answer,
// which message() finds by the button itself.
QMessageBox::ButtonRole buttonRole(Prompter::Answer answer)
{
    switch (answer) {
    case Prompter::Ok: return QMessageBox::AcceptRole;
    case Prompter::Yes: return QMessageBox::YesRole;
    case Prompter::No: return QMessageBox::NoRole;
    case Prompter::Cancel: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
    }
}

} // namespace

Prompter::Answer WidgetPrompter::message(const QString &caption, const QString &text, Icon icon,
                                         Buttons buttons)
{
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Pairs each button with its answer for the lookup after exec(). The box owns the buttons, so
    // the pointers are good only as long as it lives.
    std::vector<std::pair<QAbstractButton *, Answer>> made;
    for (const Answer answer : buttonAnswers(buttons))
        made.emplace_back(box.addButton(buttonText(answer), buttonRole(answer)), answer);
    // The first button is the default, as with the system's boxes. Esc and the
    // close box give Cancel, No or a lone OK; an Abort/Retry/Ignore box needs a click.
    box.setDefaultButton(static_cast<QPushButton *>(made.front().first));
    Answer escapeAnswer = made.front().second;
    // The last match wins: for Yes/No/Cancel, No is set first and Cancel then replaces it, while
    // for Yes/No it stays No.
    for (const auto &[button, answer] : made) {
        if (answer == Cancel || answer == No || buttons == OkOnly) {
            box.setEscapeButton(button);
            escapeAnswer = answer;
        }
    }
    box.exec();
    // With custom buttons the return value of exec() is not a standard button code, so the result
    // is read from clickedButton().
    for (const auto &[button, answer] : made) {
        if (box.clickedButton() == button)
            return answer;
    }
    return escapeAnswer; // closed without a click
}

bool WidgetPrompter::inputQuery(const QString &caption, const QString &prompt, QString &value,
                                bool password)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // `value` is written only after acceptance; on cancel the caller keeps the text it passed in.
    // An accepted empty text still returns true.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

int refuseStart(const QString &caption, const QString &why)
{
    // The library's own reason only in parentheses after the Russian text.
    const QString text = QStringLiteral("Программа не запущена: папка связи между программами недоступна (%1).").arg(why);
    // Written before the box opens, so the reason is on stderr even while the box waits for its
    // click.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // On the offscreen platform nobody could click the box, and exec() would never return. The box
    // needs an existing QApplication.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        WidgetPrompter desktop;
        desktop.message(caption, text, Prompter::Critical);
    }
    return 1;
}
