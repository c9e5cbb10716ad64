// The processing window's report configuration: the sections of the per-meter file
// between the file and the grids, and the defaults that fill a table without one.
#include "workstation/reports/reportconfigfile.h"
#include "workstation/reports/reportworkspace.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/workstationstate.h"

#include <QDir>

namespace reports {

namespace {

constexpr int kHeaderRows = 22;
constexpr int kFooterRows = 12;
constexpr int kChartRows = 21;
constexpr int kReferenceRows = 15;
constexpr int kProgramRow = 9;
const QString kVerilon = QStringLiteral("Верилон-ВК");

void fail(const char *operation)
{
    prompter().message(ws::kApplicationTitle, QStringLiteral("Error: %1()").arg(QLatin1String(operation)));
}

void setRow(ReportGrid &g, int row, const QString &flag, const QString &name, const QString &value)
{
    g.setCell(0, row, flag);
    g.setCell(1, row, name);
    g.setCell(2, row, value);
}

// Reads the lines of one section in order; a missing line, or the next section's
// key, is a damaged section.
class SectionReader {
public:
    SectionReader(const QStringList &lines, int keyAt) : lines_(lines), at_(keyAt + 1) {}
    bool next(QString &line)
    {
        if (at_ >= lines_.size() || isSectionKey(lines_[at_]))
            return false;
        line = lines_[at_++];
        return true;
    }
    bool cells(ReportGrid &g, int row, int count)
    {
        QString line;
        for (int c = 0; c < count; ++c) {
            if (!next(line))
                return false;
            g.setCell(c, row, line);
        }
        return true;
    }

private:
    const QStringList &lines_;
    int at_;
};

} // namespace

void ReportWorkspace::LoadConfig()
{
    ReportConfigList = std::make_unique<QStringList>();
    if (!QDir().mkpath(tempFolder())) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Cannot create temp directory."));
        return;
    }
    if (!loadConfigLines(configFilePath(), *ReportConfigList)) {
        ReportConfigList->clear();
        fail("LoadConfig");
    }
}

void ReportWorkspace::SaveConfig()
{
    std::unique_ptr<QStringList> list = std::move(ReportConfigList);
    if (!QDir().mkpath(tempFolder())) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Cannot create temp directory."));
        return;
    }
    if (list && !list->isEmpty() && !saveConfigLines(configFilePath(), *list))
        fail("SaveConfig");
}

bool ReportWorkspace::readSection(int at)
{
    const QStringList &lines = *ReportConfigList;
    int layout = 0;
    if (!sectionLayout(lines[at], layout))
        return false;
    SectionReader in(lines, at);
    ReportGrid &report = grid(1), &header = grid(2), &footer = grid(3), &chart = grid(4);
    QString line;
    for (int row : {1, 2})
        for (int c = 0; c < 24; ++c) {
            if (!in.next(line))
                return false;
            report.setCell(c, row, line);
        }
    if (layout == 0) {
        ConfigChanged = true;
        for (int k = 1; k <= 14; ++k)
            if (!in.cells(header, k <= 7 ? k : k + 2, 3))
                return false;
        for (int row = 1; row <= 4; ++row)
            if (!in.cells(footer, row, 3))
                return false;
    } else {
        if (layout == 1)
            ConfigChanged = true;
        ReportGrid dropped(3, 1);
        for (int k = 1; k <= kHeaderRows; ++k) {
            const bool shifted = layout == 1 && k >= kProgramRow;
            const bool lost = shifted && k == kHeaderRows;
            if (!(lost ? in.cells(dropped, 0, 3) : in.cells(header, shifted ? k + 1 : k, 3)))
                return false;
        }
        for (int row = 1; row <= kFooterRows; ++row)
            if (!in.cells(footer, row, 3))
                return false;
    }
    for (int row = 1; row <= kChartRows && in.next(line); ++row)
        chart.setCell(0, row, line);
    FillChartSeries(false);
    finishHeader(layout, false);
    return true;
}

void ReportWorkspace::ReadConfigImpl()
{
    const ReportDumpFacts facts = dumpFacts_();
    if (!facts.namesFamily()
        && archives::FindMeterType(&state_.meters.shown, MeterNumberText.toInt()) == kVerilon) {
        MeterTypeText = kVerilon;
        setControlText(QStringLiteral("Edit14"), MeterTypeText);
    }
    const int at = ReportConfigList ? findTableSection(*ReportConfigList, ArchiveTableIndex) : -1;
    if (at < 0 || !readSection(at)) {
        if (at >= 0)
            fail("ReadConfig");
        BuildReportHeader();
        FillChartSeries(true);
        finishHeader(0, true);
    }
    for (int n = 1; n <= 4; ++n)
        host_->gridChanged(n);
}

// Rows that every reading regenerates: type and number, formula or mode, address and
// program version.
void ReportWorkspace::finishHeader(int layout, bool defaults)
{
    const ReportDumpFacts facts = dumpFacts_();
    ReportGrid &header = grid(2);
    const int number = MeterNumberText.toInt();
    setRow(header, 5, QStringLiteral("2"), facts.isSa94 ? text(QStringLiteral("Edit14")) : MeterTypeText,
           QStringLiteral("№ ") + MeterNumberText);
    const int r = FirstCheckedHeatSystem();
    const QString scheme = r < kHeatSystemRows ? text(QStringLiteral("Edit%1").arg(18 + r)) : QString();
    const QString formula = r < kHeatSystemRows ? FormulaTexts[size_t(r)] : QString();
    if (facts.isSa94)
        setRow(header, 8, QStringLiteral("0"), QStringLiteral("Режим:"), facts.sa94ModeText);
    else
        setRow(header, 8, QStringLiteral("2"), QStringLiteral("Формула:"),
               QStringLiteral("(") + scheme + QStringLiteral("). ") + formula);
    if (layout == 0 || defaults) {
        header.setCell(0, 4, QStringLiteral("1"));
        header.setCell(1, 4, QStringLiteral("Адрес:"));
    }
    header.setCell(2, 4, archives::FindMeterAddress(&state_.meters.shown, number, MeterTypeText));
    if (layout <= 1 || defaults) {
        header.setCell(0, kProgramRow, QStringLiteral("4"));
        header.setCell(1, kProgramRow, QStringLiteral("Вельтрано:"));
    }
    header.setCell(2, kProgramRow, state_.ProgramVersionText);
}

void ReportWorkspace::WriteConfig()
{
    if (!ReportConfigList) {
        fail("WriteConfig");
        return;
    }
    QStringList &out = *ReportConfigList;
    out << tableSectionKey(ArchiveTableIndex);
    for (int row : {1, 2})
        for (int c = 0; c < 24; ++c)
            out << grid(1).cell(c, row);
    for (int row = 1; row <= kHeaderRows; ++row)
        for (int c = 0; c < 3; ++c)
            out << grid(2).cell(c, row);
    for (int row = 1; row <= kFooterRows; ++row)
        for (int c = 0; c < 3; ++c)
            out << grid(3).cell(c, row);
    for (int row = 1; row <= kChartRows; ++row)
        out << grid(4).cell(0, row);
}

void ReportWorkspace::DeleteConfig()
{
    if (!ReportConfigList) {
        fail("DeleteConfig");
        return;
    }
    // Every copy goes: a file edited by hand may hold the section twice, and the first
    // would be read back instead of the one written now.
    for (int at; (at = findTableSection(*ReportConfigList, ArchiveTableIndex)) >= 0;)
        removeSection(*ReportConfigList, at);
}

void ReportWorkspace::ReadConfigSpr()
{
    const int at = ReportConfigList ? findReferenceSection(*ReportConfigList) : -1;
    if (at < 0) {
        FillReferenceDefaults();
    } else {
        SectionReader in(*ReportConfigList, at);
        for (int row = 1; row <= kReferenceRows; ++row)
            if (!in.cells(grid(5), row, 3)) {
                fail("ReadConfigSpr");
                break;
            }
    }
    host_->gridChanged(5);
}

void ReportWorkspace::WriteConfigSpr()
{
    if (!ReportConfigList) {
        fail("WriteConfigSpr");
        return;
    }
    *ReportConfigList << kReferenceKey;
    for (int row = 1; row <= kReferenceRows; ++row)
        for (int c = 0; c < 3; ++c)
            *ReportConfigList << grid(5).cell(c, row);
}

void ReportWorkspace::DeleteConfigSpr()
{
    if (!ReportConfigList) {
        fail("DeleteConfigSpr");
        return;
    }
    for (int at; (at = findReferenceSection(*ReportConfigList)) >= 0;)
        removeSection(*ReportConfigList, at);
}

std::array<quint8, 24> ReportWorkspace::defaultColumnFlags() const
{
    const auto &table = state_.tables.DefaultColumnFlags;
    if (dumpFacts_().isSa94)
        return table[ws::kSa94ColumnFlagRow];
    const int set = schemes_.SchemeColumnSet(readBack_->GetTableSchemeCode(ArchiveTableIndex));
    // A scheme without a column set shows what an SA-94 archive shows: date, time,
    // heat, working time and faults.
    if (set < 0 || set > 10)
        return table[ws::kSa94DefaultColumnFlagRow];
    return table[size_t(set)];
}

void ReportWorkspace::BuildReportHeader()
{
    const ReportDumpFacts facts = dumpFacts_();
    const int r = FirstCheckedHeatSystem();
    const int schemeCode = readBack_->GetTableSchemeCode(ArchiveTableIndex);
    const std::array<quint8, 24> flags = defaultColumnFlags();
    const ReportKind k = kind();
    ReportGrid &report = grid(1);
    for (int c = 0; c < 24; ++c) {
        report.setCell(c, 1, settingsColumnName(c));
        report.setCell(c, 2, QString::number(flags[size_t(c)]));
    }
    const bool dated = k == ReportKind::Daily || k == ReportKind::Monthly || k == ReportKind::Yearly;
    report.setCell(0, 2, dated ? QStringLiteral("1") : QStringLiteral("0"));
    report.setCell(1, 2, k == ReportKind::Hourly ? QStringLiteral("1") : QStringLiteral("0"));

    ReportGrid &header = grid(2);
    const int number = MeterNumberText.toInt();
    const bool rowShown = r < kHeatSystemRows;
    setRow(header, 1, QStringLiteral("1"), QStringLiteral("Организация:"), QString());
    setRow(header, 2, QStringLiteral("1"), QStringLiteral("Абонент:"),
           ws::FindMeterComment(state_.meters.shown, number, MeterTypeText));
    setRow(header, 3, QStringLiteral("1"), QStringLiteral("Дата:"), text(QStringLiteral("Edit17")));
    setRow(header, 4, QStringLiteral("1"), QStringLiteral("Адрес:"),
           archives::FindMeterAddress(&state_.meters.shown, number, MeterTypeText));
    setRow(header, 6, QStringLiteral("1"), QStringLiteral("Версия ПО:"), text(QStringLiteral("Edit16")));
    setRow(header, 7, QStringLiteral("1"), QStringLiteral("Тепловая система %1:").arg(r + 1),
           rowShown ? text(QStringLiteral("RadioButton%1").arg(4 + r)) : QString());
    finishHeader(0, true);

    // The dump's flow limits cover heat systems 1..4 only; other rows list no flows.
    const int flows = r < 4 ? schemes_.SchemeFlowCount(schemeCode) : 0;
    static const char *const kFlowNames[] = {"Gпод:", "Gобр:", "Gподпитка:"};
    for (int q = 1; q <= flows && q <= 3; ++q) {
        const size_t s = size_t(r), j = size_t(q - 1);
        const QString gmax = numfmt::formatFloat(QStringLiteral("0.000"), double(facts.gmax[s][j]));
        const QString maxName = QStringLiteral("G%1max (м3/ч):").arg(q);
        if (facts.isVisT) {
            setRow(header, 2 * q + 8, QStringLiteral("1"), QString::fromUtf8(kFlowNames[j]),
                   facts.flowChannelText[s][j] + QStringLiteral("   Ду ")
                       + numfmt::floatToStrF(double(facts.flowChannelDiameter[s][j]), numfmt::FloatFormat::General, 7, 0)
                       + QStringLiteral(" мм"));
            setRow(header, 2 * q + 9, QStringLiteral("0"), maxName, gmax);
        } else if (facts.isSa94) {
            setRow(header, 2 * q + 8, QStringLiteral("1"), QString::fromUtf8(kFlowNames[j]), facts.flowChannelText[s][j]);
            setRow(header, 2 * q + 9, QStringLiteral("0"), maxName, gmax);
        } else {
            setRow(header, 2 * q + 8, QStringLiteral("1"), QStringLiteral("G%1min (м3/ч):").arg(q),
                   numfmt::formatFloat(QStringLiteral("0.000"), double(facts.gmin[s][j])));
            setRow(header, 2 * q + 9, QStringLiteral("1"), maxName, gmax);
        }
    }
    for (int row = 2 * std::min(flows, 3) + 10; row <= kHeaderRows; ++row)
        setRow(header, row, QStringLiteral("0"), QString(), QString());

    ReportGrid &footer = grid(3);
    setRow(footer, 1, QStringLiteral("1"), QStringLiteral("Представитель абонента:"), QString());
    setRow(footer, 2, QStringLiteral("1"), QStringLiteral("Представитель организации:"), QString());
    for (int row = 3; row <= kFooterRows; ++row)
        setRow(footer, row, QStringLiteral("0"), QString(), QString());
}

void ReportWorkspace::FillChartSeries(bool defaults)
{
    const std::array<quint8, 24> flags = defaultColumnFlags();
    ReportGrid &chart = grid(4);
    QList<QPair<QString, bool>> series;
    for (int row = 1; row <= kChartRows; ++row) {
        if (defaults)
            chart.setCell(0, row, QString::number(flags[size_t(row + 1)]));
        chart.setCell(1, row, state_.tables.ArchiveColumnNames[size_t(row + 1)]);
        bool ok = false;
        const int on = chart.cell(0, row).trimmed().toInt(&ok);
        series << qMakePair(chart.cell(1, row), ok && on != 0);
    }
    charts_->setSeries(series);
}

void ReportWorkspace::FillReferenceDefaults()
{
    static const char *const kNames[] = {"{НП} Наименование потребителя:", "{Д№} Договор №:",
                                         "{АС} Адрес строения:", "{АО} АО:", "{Ц№} ЦТП №:"};
    ReportGrid &reference = grid(5);
    for (int row = 1; row <= kReferenceRows; ++row)
        setRow(reference, row, row <= 5 ? QStringLiteral("1") : QStringLiteral("0"),
               row <= 5 ? QString::fromUtf8(kNames[row - 1]) : QStringLiteral("{СТР%1}").arg(row - 5), QString());
}

} // namespace reports
