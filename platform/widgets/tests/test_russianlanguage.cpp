// The programs' standard dialogs in Russian: Qt's translations and the Russian locale
// reach the file dialog's texts and the calendar's month and day names.
#include "platform/russianlanguage.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Russian for the test's length, then the language the other tests expect.
class RussianLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        kept_ = QLocale();
        ASSERT_TRUE(useRussianLanguage(*qApp));
    }
    void TearDown() override
    {
        for (QTranslator *t : qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        QLocale::setDefault(kept_);
    }

private:
    QLocale kept_;
};

QString buttonText(QFileDialog &dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    return box && box->button(which) ? box->button(which)->text() : QString();
}

} // namespace

TEST_F(RussianLanguage, TheFileDialogSpeaksRussian)
{
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить как"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(buttonText(dialog, QDialogButtonBox::Cancel).remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept).remove(QLatin1Char('&')), QStringLiteral("Сохранить"));
    for (QFileDialog::DialogLabel label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType}) {
        const QString text = dialog.labelText(label);
        EXPECT_FALSE(text.isEmpty()) << label;
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << text.toStdString();
    }
}

TEST_F(RussianLanguage, TheCalendarNamesMonthsAndDaysInRussian)
{
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2024, 3, 15));
    calendar.resize(320, 220);
    calendar.show();
    QStringList buttons;
    for (QToolButton *b : calendar.findChildren<QToolButton *>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("март"))) << buttons.join(QLatin1Char('|')).toStdString();
    const QAbstractItemModel *days = calendar.findChild<QAbstractItemView *>()->model();
    QStringList heads;
    for (int c = 0; c < days->columnCount(); ++c) {
        const QString head = days->data(days->index(0, c)).toString();
        if (!head.isEmpty())   // the week-number column has none
            heads << head;
    }
    EXPECT_EQ(heads.join(QLatin1Char(' ')), QStringLiteral("пн вт ср чт пт сб вс"));
    // The default locale gives the names; numbers that go into files never use it.
    EXPECT_EQ(QLocale().monthName(3), QStringLiteral("марта"));
    EXPECT_EQ(QString::number(1.5), QStringLiteral("1.5"));
}
