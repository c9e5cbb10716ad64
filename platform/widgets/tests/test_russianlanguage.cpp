// The programs' standard dialogs in Russian: Qt's translations and the Russian locale
// reach the file dialog's texts and the calendar's month and day names.
#include "platform/russianlanguage.h"
#include "platform/testing/pumpuntil.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// What the dialog lists: a folder's type and the time it was changed, as the columns
// "Тип" and "Дата изменения" show them. The test program sets the system locale as
// the programs do before their application exists.
TEST_F(RussianLanguage, TheFileDialogListsFoldersAndDatesInRussian)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Архив")));
    QFileDialog dialog(nullptr, QStringLiteral("Загрузить архив"), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto *model = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    QModelIndex archive;
    ASSERT_TRUE(pumpUntil([&] {
        archive = model->index(folder.path() + QStringLiteral("/Архив"));
        return archive.isValid() && !model->index(archive.row(), 3, archive.parent()).data().toString().isEmpty();
    }));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
    EXPECT_EQ(model->index(archive.row(), 2, archive.parent()).data().toString(), QStringLiteral("Папка"));
    // Russian short date and time: day.month.year hours:minutes, no English month.
    const QString changed = model->index(archive.row(), 3, archive.parent()).data().toString();
    const QDateTime when = model->lastModified(archive);
    EXPECT_EQ(changed, when.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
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
