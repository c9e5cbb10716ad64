// HtmlFieldsDialog offscreen: filled from the meter's file, accepting writes the header keys
// and the file, cancelling changes neither.
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/reports/fieldshtmldialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives HtmlFieldsDialog through its named controls in a temporary directory and checks what ends
// up in the header map and in the .vlx file. The fixture owns the map handed to the dialog, and
// its file path repeats the values the map holds under 13 and 14, so the two must change together.
// Where a test needs stored fields, it writes the file before constructing the dialog, which fills
// its edits from it; a press on btOk or btCancel then decides whether anything is kept.
QMap<int, QString> meterHeader()
{
    QMap<int, QString> h;
    for (int k = 1; k <= 20; ++k)
        h[k] = QStringLiteral("h%1").arg(k);
    h[13] = QStringLiteral("КМ-5");
    h[14] = QStringLiteral("1234");
    return h;
}

QByteArray fileBytes(const QString &path)
{
    // Raw bytes let the tests compare encoding and line ends too; a file that cannot be opened
    // gives an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QLineEdit *edit(HtmlFieldsDialog &d, const char *name)
{
    return namedControl<QLineEdit>(d, QLatin1String(name));
}

struct FieldsDialog : ::testing::Test {
    QTemporaryDir dir;
    QMap<int, QString> header = meterHeader();
    QString file() const { return dir.filePath(QStringLiteral("Config/Html/КМ-5№1234.vlx")); }
    void writeFile(const QString &text)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Config/Html")));
        QFile f(file());
        f.open(QIODevice::WriteOnly);
        // Without QIODevice::Text the \r\n pairs reach the disk unchanged, and f closes on return,
        // so a dialog built next reads the full content.
        f.write(codepage::toCp1251(text));
    }
};

TEST_F(FieldsDialog, FilledFromTheMeterFileAndAcceptedIntoHeaderAndFile)
{
    writeFile(QStringLiteral("cfgHtml\r\nОрг\r\nЦТП 1\r\n"));
    HtmlFieldsDialog d(nullptr, header, dir.path());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Дополнительные поля для экспорта в HTML"));
    EXPECT_EQ(d.size(), QSize(490, 209));
    EXPECT_EQ(edit(d, "edConsumer")->text(), QStringLiteral("Орг"));
    EXPECT_EQ(edit(d, "edAbonent")->text(), QStringLiteral("ЦТП 1"));
    // The file has only two values after its cfgHtml line, so the fields beyond them start empty.
    EXPECT_TRUE(edit(d, "edPhone")->text().isEmpty());
    edit(d, "edAddress")->setText(QStringLiteral("ул. Мира 5"));
    edit(d, "edPhone")->setText(QStringLiteral("22-33"));
    d.findChild<QPushButton *>(QStringLiteral("btOk"))->click();
    EXPECT_TRUE(d.fieldsAccepted());
    EXPECT_EQ(header[6], QStringLiteral("Орг"));
    EXPECT_EQ(header[7], QStringLiteral("ЦТП 1"));
    EXPECT_EQ(header[9], QStringLiteral("ул. Мира 5"));
    EXPECT_EQ(header[11], QStringLiteral("22-33"));
    EXPECT_EQ(header[12], QString());
    // The file's order is not the key order: the phone (key 11) precedes the address (key 9). The
    // empty last line belongs to key 12, whose initial "h12" was overwritten as well.
    EXPECT_EQ(fileBytes(file()), codepage::toCp1251("cfgHtml\r\nОрг\r\nЦТП 1\r\n22-33\r\nул. Мира 5\r\n\r\n"));
}

TEST_F(FieldsDialog, CancelChangesNeitherHeaderNorFile)
{
    writeFile(QStringLiteral("cfgHtml\r\nОрг\r\n"));
    const QByteArray before = fileBytes(file());
    HtmlFieldsDialog d(nullptr, header, dir.path());
    edit(d, "edConsumer")->setText(QStringLiteral("другое"));
    d.findChild<QPushButton *>(QStringLiteral("btCancel"))->click();
    EXPECT_FALSE(d.fieldsAccepted());
    // Comparing with a freshly built map catches a change under any key, not just the edited one.
    EXPECT_EQ(header, meterHeader());
    EXPECT_EQ(fileBytes(file()), before);
}

TEST_F(FieldsDialog, UnknownMeterStartsEmptyAndASaveFailureIsShown)
{
    header[13].clear();
    header[14].clear();
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    {
        // Config exists as a file: the fields file cannot be written.
        QFile blocker(dir.filePath(QStringLiteral("Config")));
        blocker.open(QIODevice::WriteOnly);
    }
    HtmlFieldsDialog d(nullptr, header, dir.path());
    EXPECT_TRUE(d.fieldsFile().endsWith(QStringLiteral("/Config/Html/Unknown.vlx")));
    EXPECT_TRUE(edit(d, "edConsumer")->text().isEmpty());
    edit(d, "edConsumer")->setText(QStringLiteral("Орг"));
    namedControl<QPushButton>(d, "btOk")->click();
    // The prompter was installed as a pointer to a local object, so it is taken out before that
    // object dies.
    setPrompter(nullptr);
    EXPECT_TRUE(d.fieldsAccepted());
    EXPECT_EQ(header[6], QStringLiteral("Орг"));   // the export goes on with the fields
    EXPECT_EQ(prompts.askedTexts(), QStringList{QStringLiteral("Error: Save Html Config")});
}

} // namespace
