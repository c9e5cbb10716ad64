// The processing window's report configuration: the sections of the per-meter file
// between the file and the grids, and the defaults that fill a table without one.
#include "workstation/reports/reportconfigfile.h"
#include "workstation/reports/reportworkspace.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/safepath.h"
#include "workstation/core/workstationstate.h"

#include <QDir>

namespace reports {

namespace {

// These counts cover the data rows, which every loop here numbers from 1 to the count inclusive.
// They also fix how many lines a section holds, so changing one moves every line that follows it
// in sections already saved.
constexpr int kHeaderRows = 22;
constexpr int kFooterRows = 12;
constexpr int kChartRows = 21;
constexpr int kReferenceRows = 15;
// Sections of layout 1 were written without this row, so readTableSection moves their rows from 9
// on down by one and finishHeader fills the gap.
constexpr int kProgramRow = 9;
const QString kVerilon = QStringLiteral("Верилон-ВК");

// Only tells the operator which step failed. The caller carries on after it, so each caller does
// its own return or falls back itself.
void fail(const char *operation)
{
    prompter().message(ws::kApplicationTitle, QStringLiteral("Error: %1()").arg(QLatin1String(operation)));
}

// Overwrites all three cells of the row, so a cell meant to be blank must be passed as an empty
// string.
void setRow(ReportGrid &g, int row, const QString &flag, const QString &name, const QString &value)
{
    g.setCell(Cell{row, settingcolumn::Flag}, flag);
    g.setCell(Cell{row, settingcolumn::Name}, name);
    g.setCell(Cell{row, settingcolumn::Value}, value);
}

// Reads the lines of one section in order; a missing line, or the next section's
// key, is a damaged section.
class SectionReader {
public:
    // The reader keeps a reference, so the list must outlive it and stay unchanged while it reads.
    // Reading starts on the line after the section's key.
    SectionReader(const QStringList &lines, int keyAt) : lines_(lines), at_(keyAt + 1) {}
    bool next(QString &line)
    {
        // The position does not advance on failure, so every later call fails as well and line
        // keeps its old text.
        if (at_ >= lines_.size() || isSectionKey(lines_[at_]))
            return false;
        line = lines_[at_++];
        return true;
    }
    // Cells are stored as they are read. A section that ends in the middle of a row leaves the
    // first cells of that row already replaced.
    bool cells(ReportGrid &g, int row, int count)
    {
        QString line;
        for (int c = 0; c < count; ++c) {
            if (!next(line))
                return false;
            g.setCell(Cell{row, c}, line);
        }
        return true;
    }

private:
    const QStringList &lines_;
    int at_;
};

} // namespace

QString ReportWorkspace::tempFolder() const
{
    return state_.tempFolder();
}

QString ReportWorkspace::configFilePath() const
{
    return QDir(tempFolder()).filePath(ws::safePathComponent(configFileName_));
}

void ReportWorkspace::LoadConfig()
{
    // The list is made before anything can fail, so it is never null after this call. With an
    // empty list no section is found and the readers take their defaults.
    configLines_ = std::make_unique<QStringList>();
    if (!QDir().mkpath(tempFolder())) {
        prompter().message(ws::kApplicationTitle, platform::cannotCreateFolderText(tempFolder()));
        return;
    }
    if (!loadConfigLines(configFilePath(), *configLines_)) {
        // Whatever a failed load left in the list is dropped, so that no section is read from half
        // a file.
        configLines_->clear();
        fail("LoadConfig");
    }
}

void ReportWorkspace::saveConfigFile()
{
    // Saving gives up the list: configLines_ is null afterwards, even when the folder cannot be
    // made. LoadConfig has to run before sections can be written or removed again, otherwise those
    // methods only report an error.
    std::unique_ptr<QStringList> list = std::move(configLines_);
    if (!QDir().mkpath(tempFolder())) {
        prompter().message(ws::kApplicationTitle, platform::cannotCreateFolderText(tempFolder()));
        return;
    }
    // A null or empty list is not an error; the file on disk is then left as it is.
    if (list && !list->isEmpty() && !saveConfigLines(configFilePath(), *list))
        fail("SaveConfig");
}

// Fills the grids straight from the section and returns false for an unknown layout or a missing
// line. The cells set up to that point stay changed, so the caller must follow a failure with the
// defaults, as ReadConfig does.
bool ReportWorkspace::readTableSection(int at)
{
    const QStringList &lines = *configLines_;
    int layout = 0;
    if (!sectionLayout(lines[at], layout))
        return false;
    SectionReader in(lines, at);
    ReportGrid &report = grid(GridId::Report), &header = grid(GridId::Header), &footer = grid(GridId::Footer),
               &chart = grid(GridId::Chart);
    QString line;
    // The captions of all columns come first, then the flags of all columns, in the order
    // writeTableSection puts them out.
    for (int row : {1, 2})
        for (int c = 0; c < tablecolumn::ReadCount; ++c) {
            if (!in.next(line))
                return false;
            report.setCell(Cell{row, c}, line);
        }
    // Layout 0 holds 14 header rows and 4 footer rows. Its header rows 1 to 7 keep their places
    // and 8 to 14 go to rows 10 to 16; rows 8 and 9 are left for finishHeader.
    if (layout == 0) {
        configChanged_ = true;
        for (int k = 1; k <= 14; ++k)
            if (!in.cells(header, k <= 7 ? k : k + 2, settingcolumn::Count))
                return false;
        for (int row = 1; row <= 4; ++row)
            if (!in.cells(footer, row, settingcolumn::Count))
                return false;
    } else {
        if (layout == 1)
            configChanged_ = true;
        // In layout 1 saved row 9 goes to row 10 and saved row 21 to row 22, so saved row 22 has
        // no place left. It is still read, into this one-row grid, because otherwise its lines
        // would be taken for the first footer row.
        ReportGrid dropped(settingcolumn::Count, 1);
        for (int k = 1; k <= kHeaderRows; ++k) {
            const bool shifted = layout == 1 && k >= kProgramRow;
            const bool lost = shifted && k == kHeaderRows;
            if (!(lost ? in.cells(dropped, 0, settingcolumn::Count)
                       : in.cells(header, shifted ? k + 1 : k, settingcolumn::Count)))
                return false;
        }
        for (int row = 1; row <= kFooterRows; ++row)
            if (!in.cells(footer, row, settingcolumn::Count))
                return false;
    }
    // The chart flags may stop early without the section counting as damaged. Rows without a line
    // keep the flag the grid already had.
    for (int row = 1; row <= kChartRows && in.next(line); ++row)
        chart.setCell(Cell{row, settingcolumn::Flag}, line);
    // This follows the reading of the flags because the series are built from them; false keeps
    // those flags instead of the default ones.
    fillChartSeries(false);
    finishHeader(layout, false);
    return true;
}

void ReportWorkspace::ReadConfig()
{
    const ReportDumpFacts facts = dumpFacts();
    // The meter list is asked only when the dump does not name its family, and only this one type
    // is taken from it. It must happen before the header is filled, since the type row and the
    // address lookup use meterTypeText_.
    if (!facts.namesFamily()
        && archives::FindMeterType(&state_.meters.shown, meterNumberText_.toInt()) == kVerilon) {
        meterTypeText_ = kVerilon;
        setControlText(control::kMeterType, meterTypeText_);
    }
    const int at = configLines_ ? findTableSection(*configLines_, tableIndex_) : -1;
    if (at < 0 || !readTableSection(at)) {
        // A table that simply has no section gets the defaults without a message; only a section
        // that was found and could not be read is reported.
        if (at >= 0)
            fail("ReadConfig");
        // The defaults cover every row a section can fill, so nothing remains of a damaged section
        // that was read in part.
        fillDefaultLayout();
        fillChartSeries(true);
        finishHeader(0, true);
    }
    for (GridId id : {GridId::Report, GridId::Header, GridId::Footer, GridId::Chart})
        gridChanged(id);
}

// Rows that every reading regenerates: type and number, formula or mode, address and
// program version.
void ReportWorkspace::finishHeader(int layout, bool defaults)
{
    const ReportDumpFacts facts = dumpFacts();
    ReportGrid &header = grid(GridId::Header);
    const int number = meterNumberText_.toInt();
    // Flag 2 lies outside the cycle of nextHeaderFlag, and gridPress opens its prompts only for
    // flags 0 and 1, so the operator cannot edit this row in the grid.
    setRow(header, 5, QStringLiteral("2"), facts.isSa94 ? text(control::kMeterType) : meterTypeText_,
           QStringLiteral("№ ") + meterNumberText_);
    const int r = checkedHeatSystem();
    // The row number may lie past the last heat system. The check keeps the index into
    // formulaTexts_ in range, and the formula row then shows empty brackets.
    const QString scheme = r < kHeatSystemRows ? heatSystemScheme(r) : QString();
    const QString formula = r < kHeatSystemRows ? formulaTexts_[size_t(r)] : QString();
    if (facts.isSa94)
        setRow(header, 8, QStringLiteral("0"), QStringLiteral("Режим:"), facts.sa94ModeText);
    else
        setRow(header, 8, QStringLiteral("2"), QStringLiteral("Формула:"),
               QStringLiteral("(") + scheme + QStringLiteral("). ") + formula);
    // Later layouts keep the flag and name saved for the address row. Layout 0 and the defaults
    // get them set here.
    if (layout == 0 || defaults) {
        header.setCell(Cell{4, settingcolumn::Flag}, QStringLiteral("1"));
        header.setCell(Cell{4, settingcolumn::Name}, QStringLiteral("Адрес:"));
    }
    // The address is looked up at every reading, so a saved value for this row is always replaced.
    header.setCell(Cell{4, settingcolumn::Value},
                   archives::FindMeterAddress(&state_.meters.shown, number, meterTypeText_));
    // Layouts 0 and 1 bring nothing for this row, so its flag and name are supplied here. A later
    // layout keeps the saved ones, and only the value below is renewed.
    if (layout <= 1 || defaults) {
        header.setCell(Cell{kProgramRow, settingcolumn::Flag}, QStringLiteral("4"));
        header.setCell(Cell{kProgramRow, settingcolumn::Name}, QStringLiteral("Вельтрано:"));
    }
    header.setCell(Cell{kProgramRow, settingcolumn::Value}, state_.ProgramVersionText);
}

// Appends the section at the end of the list in the order readTableSection expects. It does not
// look for an older copy, so removeTableSection has to run first.
void ReportWorkspace::writeTableSection()
{
    if (!configLines_) {
        fail("WriteConfig");
        return;
    }
    QStringList &out = *configLines_;
    out << tableSectionKey(tableIndex_);
    for (int row : {1, 2})
        for (int c = 0; c < tablecolumn::ReadCount; ++c)
            out << reportGrid().cell(Cell{row, c});
    for (int row = 1; row <= kHeaderRows; ++row)
        for (int c = 0; c < settingcolumn::Count; ++c)
            out << headerGrid().cell(Cell{row, c});
    for (int row = 1; row <= kFooterRows; ++row)
        for (int c = 0; c < settingcolumn::Count; ++c)
            out << footerGrid().cell(Cell{row, c});
    // Only the flags are saved for the chart; fillChartSeries takes the names from the archive
    // column names each time.
    for (int row = 1; row <= kChartRows; ++row)
        out << chartGrid().cell(Cell{row, settingcolumn::Flag});
}

// The loop ends when no section with this table's key is found, so it relies on removeSection
// taking the key line away too.
void ReportWorkspace::removeTableSection()
{
    if (!configLines_) {
        fail("DeleteConfig");
        return;
    }
    // Every copy goes: a file edited by hand may hold the section twice, and the first
    // would be read back instead of the one written now.
    for (int at; (at = findTableSection(*configLines_, tableIndex_)) >= 0;)
        removeSection(*configLines_, at);
}

void ReportWorkspace::ReadConfigSpr()
{
    const int at = configLines_ ? findReferenceSection(*configLines_) : -1;
    if (at < 0) {
        fillReferenceDefaults();
    } else {
        SectionReader in(*configLines_, at);
        // Unlike a table section, a short reference section is not replaced by defaults: the rows
        // read so far stay and the others keep what the grid held.
        for (int row = 1; row <= kReferenceRows; ++row)
            if (!in.cells(grid(GridId::Reference), row, settingcolumn::Count)) {
                fail("ReadConfigSpr");
                break;
            }
    }
    gridChanged(GridId::Reference);
}

// Flag, name and value of every row are saved, so names changed from the defaults come back as
// well. Like the table section it is appended, without removing an earlier one.
void ReportWorkspace::writeReferenceSection()
{
    if (!configLines_) {
        fail("WriteConfigSpr");
        return;
    }
    *configLines_ << kReferenceKey;
    for (int row = 1; row <= kReferenceRows; ++row)
        for (int c = 0; c < settingcolumn::Count; ++c)
            *configLines_ << referenceGrid().cell(Cell{row, c});
}

void ReportWorkspace::removeReferenceSection()
{
    if (!configLines_) {
        fail("DeleteConfigSpr");
        return;
    }
    for (int at; (at = findReferenceSection(*configLines_)) >= 0;)
        removeSection(*configLines_, at);
}

// The flags shown by default depend on the archive: an SA-94 dump has its own row of the table,
// and other dumps use the column set of the scheme of the chosen table, from 0 to 10.
std::array<quint8, 24> ReportWorkspace::defaultColumnFlags() const
{
    const auto &table = state_.tables.DefaultColumnFlags;
    if (dumpFacts().isSa94)
        return table[ws::kSa94ColumnFlagRow];
    const int set = schemes_.SchemeColumnSet(readBack_->GetTableSchemeCode(tableIndex_));
    // A scheme without a column set shows what an SA-94 archive shows: date, time,
    // heat, working time and faults.
    if (set < 0 || set > 10)
        return table[ws::kSa94DefaultColumnFlagRow];
    return table[size_t(set)];
}

// Text that is not a number turns into 0 in toInt, and the lookup then runs with meter number 0.
QString ReportWorkspace::meterSubscriber() const
{
    return ws::FindMeterComment(state_.meters.shown, meterNumberText_.toInt(), meterTypeText_);
}

QString ReportWorkspace::meterAddress() const
{
    return archives::FindMeterAddress(&state_.meters.shown, meterNumberText_.toInt(), meterTypeText_);
}

// Fills the report, header and footer grids. The chart grid is left to fillChartSeries, which
// ReadConfig calls next.
void ReportWorkspace::fillDefaultLayout()
{
    const ReportDumpFacts facts = dumpFacts();
    const int r = checkedHeatSystem();
    const int schemeCode = readBack_->GetTableSchemeCode(tableIndex_);
    const std::array<quint8, 24> flags = defaultColumnFlags();
    const ReportKind k = kind();
    ReportGrid &report = reportGrid();
    for (int c = 0; c < tablecolumn::ReadCount; ++c) {
        report.setCell(Cell{1, c}, settingsColumnName(c));
        report.setCell(Cell{2, c}, QString::number(flags[size_t(c)]));
    }
    // Date and time depend on the report kind, not on the scheme, so these two cells replace flags
    // the loop above has set. Daily, monthly and yearly reports show the date, hourly ones the
    // time, and other kinds neither.
    const bool dated = k == ReportKind::Daily || k == ReportKind::Monthly || k == ReportKind::Yearly;
    report.setCell(Cell{2, tablecolumn::Date}, dated ? QStringLiteral("1") : QStringLiteral("0"));
    report.setCell(Cell{2, tablecolumn::Time}, k == ReportKind::Hourly ? QStringLiteral("1") : QStringLiteral("0"));

    ReportGrid &header = grid(GridId::Header);
    const bool rowShown = r < kHeatSystemRows;
    setRow(header, 1, QStringLiteral("1"), QStringLiteral("Организация:"), QString());
    setRow(header, 2, QStringLiteral("1"), QStringLiteral("Абонент:"), meterSubscriber());
    setRow(header, 3, QStringLiteral("1"), QStringLiteral("Дата:"), text(control::kReadDate));
    setRow(header, 4, QStringLiteral("1"), QStringLiteral("Адрес:"), meterAddress());
    setRow(header, 6, QStringLiteral("1"), QStringLiteral("Версия ПО:"), text(control::kSoftwareVersion));
    // Heat systems count from 0 in the code and from 1 on the page: r = 0 gives "Тепловая система
    // 1:".
    setRow(header, 7, QStringLiteral("1"), QStringLiteral("Тепловая система %1:").arg(r + 1),
           rowShown ? heatSystemCaption(r) : QString());
    // Supplies rows 5, 8 and 9, which are skipped above.
    finishHeader(0, true);

    // The dump's flow limits cover heat systems 1..4 only; other rows list no flows.
    const int flows = r < 4 ? schemes_.SchemeFlowCount(schemeCode) : 0;
    static const char *const kFlowNames[] = {"Gпод:", "Gобр:", "Gподпитка:"};
    // Each flow takes two rows, 2q + 8 and 2q + 9: flow 1 uses rows 10 and 11, flow 3 rows 14 and
    // 15. The limit of 3 matches the number of names in kFlowNames.
    for (int q = 1; q <= flows && q <= 3; ++q) {
        const size_t s = size_t(r), j = size_t(q - 1);
        const QString gmax = numfmt::formatFloat(QStringLiteral("0.000"), double(facts.gmax[s][j]));
        const QString maxName = QStringLiteral("G%1max (м3/ч):").arg(q);
        if (facts.isVisT) {
            setRow(header, 2 * q + 8, QStringLiteral("1"), QString::fromUtf8(kFlowNames[j]),
                   facts.flowChannelText[s][j] + QStringLiteral("   Ду ")
                       + numfmt::floatToStrF(double(facts.flowChannelDiameter[s][j]), numfmt::FloatFormat::General, 7, 0)
                       + QStringLiteral(" мм"));
            // In this branch and the next the first row of the pair describes the channel, and the
            // maximum is listed but switched off. Other dumps show both minimum and maximum.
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
    // Blanks the rows after the last flow: with 2 flows it starts at row 14, with none at row 10.
    // Without it, rows from the table shown before would remain.
    for (int row = 2 * std::min(flows, 3) + 10; row <= kHeaderRows; ++row)
        setRow(header, row, QStringLiteral("0"), QString(), QString());

    ReportGrid &footer = grid(GridId::Footer);
    setRow(footer, 1, QStringLiteral("1"), QStringLiteral("Представитель абонента:"), QString());
    setRow(footer, 2, QStringLiteral("1"), QStringLiteral("Представитель организации:"), QString());
    for (int row = 3; row <= kFooterRows; ++row)
        setRow(footer, row, QStringLiteral("0"), QString(), QString());
}

// Works in both directions: with defaults it first writes the flags, otherwise it trusts those in
// the grid. Either way the chart receives all 21 rows, including the ones switched off.
void ReportWorkspace::fillChartSeries(bool defaults)
{
    const std::array<quint8, 24> flags = defaultColumnFlags();
    ReportGrid &chart = grid(GridId::Chart);
    QList<QPair<QString, bool>> series;
    for (int row = 1; row <= kChartRows; ++row) {
        // Chart row 1 stands for archive column 2 and row 21 for column 22, so the first two
        // columns never become series.
        if (defaults)
            chart.setCell(Cell{row, settingcolumn::Flag}, QString::number(flags[size_t(row + 1)]));
        chart.setCell(Cell{row, settingcolumn::Name}, state_.tables.ArchiveColumnNames[size_t(row + 1)]);
        bool ok = false;
        // Flag text that is not a number counts as off, just like 0.
        const int on = chart.cell(Cell{row, settingcolumn::Flag}).trimmed().toInt(&ok);
        series << qMakePair(chart.cell(Cell{row, settingcolumn::Name}), ok && on != 0);
    }
    charts_->setSeries(series);
}

void ReportWorkspace::fillReferenceDefaults()
{
    static const char *const kNames[] = {"{НП} Наименование потребителя:", "{Д№} Договор №:",
                                         "{АС} Адрес строения:", "{АО} АО:", "{Ц№} ЦТП №:"};
    ReportGrid &reference = grid(GridId::Reference);
    // The first five rows are named and switched on. Row 6 becomes {СТР1} and row 15 {СТР10}, both
    // switched off.
    for (int row = 1; row <= kReferenceRows; ++row)
        setRow(reference, row, row <= 5 ? QStringLiteral("1") : QStringLiteral("0"),
               row <= 5 ? QString::fromUtf8(kNames[row - 1]) : QStringLiteral("{СТР%1}").arg(row - 5), QString());
}

} // namespace reports
