/*
 * Drives the real modal dialogs of WidgetPrompter from inside their own event loops. Each test
 * first arms whenShown() with what the user would do, then makes the prompter call, which blocks
 * until that action closes the dialog. What the action saw is kept in locals captured by reference
 * and checked after the call returns.
 */
#include "platform/widgets/widgetprompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// Runs `act` on the modal dialog of type T once it is shown.
template <typename T>
void whenShown(std::function<void(T *)> act)
{
    // Must be armed before the blocking call: the timer fires in the event loop that the dialog's
    // exec() runs. While no modal dialog of type T is active the cast gives null and polling goes
    // on.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before `act`, so the action runs once even if it spins events; deleteLater()
            // because the timer is still emitting its own signal here.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(10);
}

QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *b : box->buttons())
        texts << b->text();
    // Sorted because a box orders its buttons by role and platform style, not by the order they
    // were added.
    texts.sort();
    return texts;
}

QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

TEST(WidgetPrompter, MessageBoxShowsRussianButtonsAndReturnsTheClickedOne)
{
    QStringList seen;
    QString title;
    QString text;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        seen = buttonTexts(box);
        title = box->windowTitle();
        text = box->text();
        buttonWithText(box, "Нет")->click();
    });
    WidgetPrompter p;
    EXPECT_EQ(p.message("Программа обмена", "Завершить работу?", Prompter::Question,
                        Prompter::YesNoCancel),
              Prompter::No);
    EXPECT_EQ(seen, QStringList({"Да", "Нет", "Отмена"}));
    EXPECT_EQ(title, "Программа обмена");
    EXPECT_EQ(text, "Завершить работу?");
}

TEST(WidgetPrompter, EscapeMeansCancelAndEnterTheFirstButton)
{
    WidgetPrompter p;
    whenShown<QMessageBox>([](QMessageBox *box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(p.message("c", "t", Prompter::Question, Prompter::OkCancel), Prompter::Cancel);

    // Clicks whatever the box holds as its default, so the answer Yes proves that the first button
    // was made the default.
    whenShown<QMessageBox>([](QMessageBox *box) { box->defaultButton()->click(); });
    EXPECT_EQ(p.message("c", "t", Prompter::Question, Prompter::YesNo), Prompter::Yes);
}

TEST(WidgetPrompter, InputQueryReturnsTheTypedTextOrCancels)
{
    WidgetPrompter p;
    bool masked = false;
    QString prefilled;
    whenShown<QInputDialog>([&](QInputDialog *dialog) {
        masked = dialog->textEchoMode() == QLineEdit::Password;
        prefilled = dialog->textValue();
        dialog->setTextValue("новый");
        dialog->accept();
    });
    QString value = "старый";
    EXPECT_TRUE(p.inputQuery("Пароль", "Введите пароль:", value, true));
    EXPECT_TRUE(masked);
    EXPECT_EQ(prefilled, "старый");
    EXPECT_EQ(value, "новый");

    // The text is changed before the reject, so the check below proves that a cancelled query
    // leaves the caller's value alone.
    whenShown<QInputDialog>([](QInputDialog *dialog) {
        dialog->setTextValue("ignored");
        dialog->reject();
    });
    EXPECT_FALSE(p.inputQuery("c", "p", value));
    EXPECT_EQ(value, "новый");
}

} // namespace
