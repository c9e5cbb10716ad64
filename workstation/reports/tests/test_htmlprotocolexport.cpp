// The export's steps: fields dialog, Report/Html, the save dialog, the protocol.
#include "platform/prompter.h"
#include "platform/codepage.h"
#include "workstation/reports/htmlfields.h"
#include "workstation/reports/htmlprotocolexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace reports {
namespace {

// Runs the HTML protocol export with scripted answers in place of its two dialogs and checks the
// offered name, the files and the prompts. The scripted fields dialog writes into the caller's own
// header map, so a test can read the typed address afterwards. The last test goes round both
// dialogs and takes its fields from a file saved beforehand.
struct ScriptedUi : HtmlExportUi {
    bool accept = true;
    QString file;   // relative to the offered folder; empty: cancelled
    QString offeredFolder, offeredName;
    bool askFields(QMap<int, QString> &header) override
    {
        if (accept)
            header[9] = QStringLiteral("ул. Мира 5");
        return accept;
    }
    QString chooseFile(const QString &folder, const QString &defaultName) override
    {
        offeredFolder = folder;
        offeredName = defaultName;
        // The empty name is tested first, because joining it to the folder would give the folder's
        // path and not an empty answer.
        return file.isEmpty() ? QString() : QDir(folder).filePath(file);
    }
};

HtmlProtocolData data()
{
    HtmlProtocolData d;
    d.ProtocolType = 0;
    // Keys 1 to 20 all exist but stay empty, so an address at key 9 can only come from the fields
    // dialog.
    for (int k = 1; k <= 20; ++k)
        d.ReportHeaderMap[k] = QString();
    d.ReportHeaderMap[1] = QStringLiteral("Март 2015");
    d.ReportHeaderMap[14] = QStringLiteral("1234");
    d.Records.StatementRows = {{{0, QStringLiteral("01.03.15")}}, {{0, QStringLiteral("Итого")}}};
    return d;
}

struct HtmlExport : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    // Members are built in the order they are declared, so dir has to stand above place, which
    // takes its paths from it.
    HtmlExportPlace place{dir.path(), dir.filePath(QStringLiteral("veltrano.INI")), QStringLiteral("3.0.7")};
    HtmlExport() { setPrompter(&prompts); }
    ~HtmlExport() override { setPrompter(nullptr); }
};

TEST_F(HtmlExport, AcceptedFieldsMakeTheFolderWithItsParentsAndTheFile)
{
    ScriptedUi ui;
    ui.file = QStringLiteral("p.html");
    HtmlProtocolData d = data();
    EXPECT_TRUE(ExportHtmlProtocol(place, d, ui));
    EXPECT_EQ(ui.offeredFolder, dir.filePath(QStringLiteral("Report/Html")));
    // The name joins keys 9, 14 and 1, so it has to be made after the fields dialog has filled key
    // 9.
    EXPECT_EQ(ui.offeredName, QStringLiteral("ул. Мира 5, 1234, за Март 2015 на ЦО"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Report/Html/p.html"))));
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(HtmlExport, CancelledDialogsWriteNothingSilently)
{
    // The first pass refuses the fields dialog; the second accepts it and cancels the save dialog,
    // as ui.file stays empty.
    for (bool fieldsAccepted : {false, true}) {
        ScriptedUi ui;
        ui.accept = fieldsAccepted;
        HtmlProtocolData d = data();
        EXPECT_FALSE(ExportHtmlProtocol(place, d, ui));
        EXPECT_EQ(d.ReportHeaderMap[9].isEmpty(), !fieldsAccepted);
    }
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Report/Html"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(HtmlExport, FailuresAreShown)
{
    {
        // A plain file named Report stands where the folder should go, so Report/Html cannot be
        // made.
        QFile blocker(dir.filePath(QStringLiteral("Report")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ScriptedUi ui;
    ui.file = QStringLiteral("p.html");
    HtmlProtocolData d = data();
    EXPECT_FALSE(ExportHtmlProtocol(place, d, ui));
    // With the blocker gone, the missing rows are the only reason left for the second run to fail.
    QFile::remove(dir.filePath(QStringLiteral("Report")));
    d.Records.StatementRows.clear();
    EXPECT_FALSE(ExportHtmlProtocol(place, d, ui));
    ASSERT_EQ(prompts.askedTexts().size(), 2);
    EXPECT_EQ(prompts.askedTexts()[0], QStringLiteral("Не удалось создать папку ") + dir.filePath(QStringLiteral("Report/Html")));
    EXPECT_EQ(prompts.askedTexts()[1], QStringLiteral("Нет строк ведомости: протокол HTML не записан."));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Report/Html/p.html"))));
}

TEST_F(HtmlExport, StoredFieldsAreReadNeverWritten)
{
    HtmlProtocolData d = data();
    // Key 13 is set before the map is used to find the fields file, and the export then gets the
    // same map.
    d.ReportHeaderMap[13] = QStringLiteral("КМ-5");
    const QString fields = HtmlFieldsFile(dir.path(), d.ReportHeaderMap);
    ASSERT_TRUE(SaveHtmlConfig(fields, {QStringLiteral("Орг & Ко"), QString(), QString(), QStringLiteral("ул. Мира 5"),
                                        QString()}));
    const QDateTime stamp = QFileInfo(fields).lastModified();
    QString error;
    ASSERT_TRUE(WriteHtmlProtocolWithStoredFields(place, d, dir.filePath(QStringLiteral("p.html")), &error));
    QFile f(dir.filePath(QStringLiteral("p.html")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The raw bytes are compared in code page 1251, with & escaped as &amp;.
    EXPECT_TRUE(bytes.contains(codepage::toCp1251(QStringLiteral("<CONSUMER>Орг &amp; Ко</CONSUMER>"))));
    EXPECT_TRUE(bytes.contains(codepage::toCp1251(QStringLiteral("<ADDRESS>ул. Мира 5</ADDRESS>"))));
    EXPECT_EQ(QFileInfo(fields).lastModified(), stamp);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

} // namespace
} // namespace reports
