// The per-meter report configuration file (.vlx) as the archive processing window
// uses it: any bytes as the file; the window opens on the daily table of heat system 1
// (its section and the reference workbook's are read into the grids), a report is
// made, heat system 2 is chosen (the section left is written back when it changed),
// and the window closes, saving the file. The saved file reads back as the lines the
// window held.
#include "fuzzsupport.h"
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reportconfigfile.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/tests/fakereportschemes.h"

#include <QDir>

namespace {

constexpr int kDailyTables[] = {8, 9};   // heat systems 1 and 2

struct Installation {
    Installation() : state(fuzz::folder().path(), fuzz::folder().filePath(QStringLiteral("veltrano.INI")), tables)
    {
        ws::InitMainTables(tables);
        QDir(fuzz::folder().path()).mkpath(QStringLiteral("Temp"));
        // Two days of the daily tables the window opens, in the decoder's layout.
        QString text = QStringLiteral("* Счетчик: 500\n* Архив: Суточная\n* Модель: Дравел # 0\n"
                                      "* Версия ПО: 06.55 # 3.0.7\n* Схема: М[2зв] # 24\n"
                                      "* Дата чтения: 14.03.24 10:00:00\n\nДата;Время;\n");
        for (const char *date : {"01.03.24", "02.03.24"}) {
            text += QLatin1String(date) + QStringLiteral(";;");
            for (int c = 2; c < 37; ++c)
                text += QStringLiteral("1;");
            text += QLatin1Char('\n');
        }
        for (int index : kDailyTables) {
            tables.ArchiveTablePaths[size_t(index)] =
                fuzz::writeInput(QStringLiteral("Temp/table%1.txt").arg(index), codepage::toCp1251(text));
        }
    }
    ws::GlobalTables tables;
    ws::WorkstationState state;
    reports::testing::FakeReportSchemes schemes;
    ScriptedPrompter prompts;   // a damaged section is said in a message box
};

// The window as the processing window opens it on the daily table of heat system 1,
// with a report made, then moved to heat system 2.
void openOnHeatSystem2(Installation &at, reports::ReportWorkspace &w)
{
    w.setReportIdentity(QStringLiteral("Дравел500.vlx"), QStringLiteral("Дравел"), QStringLiteral("500"));
    w.setControlText(reports::control::heatSystemScheme(0), QStringLiteral("М[2зв]"));
    w.setControlText(reports::control::heatSystemScheme(1), QStringLiteral("М[1з]"));
    w.ShowHeatSystems(false);
    w.LoadConfig();
    w.SelectReportDataSet();
    w.ReadConfig();
    w.ReadConfigSpr();
    ws::ArchiveTableReadBack(at.state).GetStructDat(w, w.tableIndex(), w.progress());
    w.GetBegEndInd();
    w.loadReportKind();
    w.noteWindowShown();
    w.makeStandardStatement();
    w.selectHeatSystem(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Installation at;
    setPrompter(&at.prompts);
    at.prompts.asked.clear();
    fuzz::writeInput(QStringLiteral("Temp/Дравел500.vlx"), data, size);

    reports::ReportWorkspace w(at.state, at.schemes);
    openOnHeatSystem2(at, w);
    w.setReferenceChanged(size > 0 && data[0] % 2 == 1);
    w.saveOnClose();

    // What the window showed of heat system 2 and the reference workbook comes back
    // from the file it saved.
    reports::ReportWorkspace again(at.state, at.schemes);
    openOnHeatSystem2(at, again);
    using reports::GridId;
    for (GridId id : {GridId::Report, GridId::Header, GridId::Footer, GridId::Reference})
        for (int row = 0; row < w.grid(id).rowCount(); ++row)
            for (int column = 0; column < w.grid(id).columnCount(); ++column)
                fuzz::require(again.grid(id).cell(Cell{row, column}) == w.grid(id).cell(Cell{row, column}));
    again.saveOnClose();
    return 0;
}
