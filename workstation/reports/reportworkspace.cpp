// The processing window's model (grids, boxes, named controls), the report kind and heat
// system chosen, and what the tool bar starts: the statements, the chart or event table
// and the reference workbook.
#include "workstation/reports/reportworkspace.h"

#include "platform/prompter.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/safepath.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/referenceworkbook.h"

#include <QDir>

namespace reports {

namespace {

// The scheme text of a heat-system row that isn't in use; ShowHeatSystems hides such rows.
const QString kNone = QStringLiteral("Нет");
const QString kServiceCode = QStringLiteral("KVLM");

struct KindCaption {
    ReportKind kind;
    const char *caption;
};
// kind() and kindCaption() both search this table, so a report kind needs an entry here to be
// found by either.
const KindCaption kKinds[] = {{ReportKind::Hourly, "Часовой"},
                              {ReportKind::Daily, "Суточный"},
                              {ReportKind::Monthly, "Месячный"},
                              {ReportKind::Yearly, "Годовой"},
                              {ReportKind::Events, "События"}};

bool isKindRadio(ControlId id)
{
    return id.role == Control::KindRadio;
}

// The neighbours a workspace has until its window sets them.
ReportWindowHost &noHost()
{
    // One shared object that does nothing, so host_ is never null and calls through it need no
    // check. The three functions that follow do the same for the other neighbours.
    static NoReportWindow none;
    return none;
}
ReportCharts &noCharts()
{
    static NoCharts none;
    return none;
}
ReportStatements &noStatements()
{
    static NoStatements none;
    return none;
}
BatchPeriod &noBatch()
{
    static NoBatchForm none;
    return none;
}

void say(const QString &text)
{
    prompter().message(ws::kApplicationTitle, text);
}

} // namespace

// The grids are listed in GridId order, because grid() indexes them by the id less one; a change
// of order here would swap grids without an error. The default dumpFacts_ returns empty facts, so
// dumpFacts() can be called before a supplier is set.
ReportWorkspace::ReportWorkspace(ws::WorkstationState &state, ReportSchemes &schemes)
    : state_(state), schemes_(schemes), readBack_(std::make_unique<ws::ArchiveTableReadBack>(state)),
      dumpFacts_([] { return ReportDumpFacts{}; }), host_(&noHost()), charts_(&noCharts()),
      statements_(&noStatements()), batch_(&noBatch()),
      grids_{ReportGrid(tablecolumn::Count, kFirstDataRow), ReportGrid(settingcolumn::Count, 23),
             ReportGrid(settingcolumn::Count, 13), ReportGrid(settingcolumn::ChartCount, 22),
             ReportGrid(settingcolumn::Count, 16)}
{
    ReportGrid &report = reportGrid();
    for (int c = 0; c < tablecolumn::ReadCount; ++c)
        report.setCell(Cell{0, c}, state_.tables.ArchiveColumnNames[size_t(c)]);
    for (int c = tablecolumn::ReadCount; c < tablecolumn::Count; ++c)
        report.setColumnWidth(c, -1);
    for (GridId id : {GridId::Header, GridId::Footer, GridId::Reference}) {
        grid(id).setCell(Cell{0, settingcolumn::Name}, QStringLiteral("Название"));
        grid(id).setCell(Cell{0, settingcolumn::Value}, QStringLiteral("Значение"));
    }
    grid(GridId::Chart).setCell(Cell{0, settingcolumn::Name}, QStringLiteral("Название"));
    DropDownBox &pages = box(BoxId::SettingsPage);
    pages.items = {QStringLiteral("Отчет"), QStringLiteral("График"), QStringLiteral("Справка"),
                   QStringLiteral("Конфигурация")};
    pages.index = 0;
    pages.visible = false;
    box(BoxId::ColumnChooser).visible = false;
    // Controls are edited directly here and not through the setters, as no window is attached yet
    // that would need to hear of the change. Daily is the kind checked at the start.
    for (const KindCaption &k : kKinds) {
        ControlState &radio = controls_.edit(control::kindRadio(k.kind));
        radio.checked = k.kind == ReportKind::Daily;
        radio.text = QString::fromUtf8(k.caption);
    }
    controls_.edit(control::heatSystemRadio(0)).checked = true;
    for (ControlId hidden : {control::kFullTableButton, control::kHeaderOnlyButton, control::kEventKindGroup,
                                  control::kModel, control::kModelLabel})
        controls_.edit(hidden).visible = false;
}

ReportWorkspace::~ReportWorkspace() = default;

// Null puts the do-nothing neighbour back, which lets a window detach itself before it is
// destroyed. The workspace keeps a plain pointer and doesn't own the neighbour; the other three
// setters work alike.
void ReportWorkspace::setHost(ReportWindowHost *host) { host_ = host ? host : &noHost(); }
void ReportWorkspace::setCharts(ReportCharts *charts) { charts_ = charts ? charts : &noCharts(); }
void ReportWorkspace::setStatements(ReportStatements *statements)
{
    statements_ = statements ? statements : &noStatements();
}
void ReportWorkspace::setBatchPeriod(BatchPeriod *batch) { batch_ = batch ? batch : &noBatch(); }

// ---- the model ----

void ReportWorkspace::setControlText(ControlId name, const QString &text)
{
    controls_.edit(name).text = text;
    host_->controlChanged(name);
}

void ReportWorkspace::setControlVisible(ControlId name, bool visible)
{
    controls_.edit(name).visible = visible;
    host_->controlChanged(name);
}

void ReportWorkspace::setControlEnabled(ControlId name, bool enabled)
{
    controls_.edit(name).enabled = enabled;
    host_->controlChanged(name);
}

void ReportWorkspace::setControlChecked(ControlId name, bool checked)
{
    // The other kind radios are cleared before this one is set, since kind() takes the first
    // checked one it meets. Only a radio that was really checked is reported as changed.
    // Heat-system radios get no such treatment: selectHeatSystem sets each of them itself.
    if (checked && isKindRadio(name))
        for (const KindCaption &k : kKinds) {
            const ControlId other = control::kindRadio(k.kind);
            if (name != other && controls_.get(other).checked) {
                controls_.edit(other).checked = false;
                host_->controlChanged(other);
            }
        }
    controls_.edit(name).checked = checked;
    host_->controlChanged(name);
}

QString kindCaption(ReportKind kind)
{
    for (const KindCaption &k : kKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return QString();
}

ReportKind ReportWorkspace::kind() const
{
    for (const KindCaption &k : kKinds)
        if (isChecked(control::kindRadio(k.kind)))
            return k.kind;
    // With no kind radio checked, which unchecking the current one can bring about, the kind
    // counts as hourly.
    return ReportKind::Hourly;
}

QString ReportWorkspace::settingsColumnName(int column) const
{
    return column >= 0 && column < tablecolumn::ReadCount ? state_.settings.report.FieldNam[size_t(column)] : QString();
}

void ReportWorkspace::setCaption(const QString &caption)
{
    // The caption is kept outside controls_, so the host is told of it through the id that stands
    // for the window; setMemoLines does likewise with the configuration's id.
    caption_ = caption;
    host_->controlChanged(control::kWindow);
}

void ReportWorkspace::setMemoLines(const QStringList &lines)
{
    memo_ = lines;
    host_->controlChanged(control::kConfiguration);
}

ReportDumpFacts ReportWorkspace::dumpFacts() const
{
    // Facts kept by keepDecodedDump win over the supplier. The limits below are filled into this
    // local copy, so the kept facts stay as they were decoded.
    ReportDumpFacts facts = keptFacts_ ? *keptFacts_ : dumpFacts_();
    if (!facts.limitsFromPoll)
        return facts;
    const int number = meterNumberText_.toInt();
    for (const ws::MeterState &m : state_.meters.shown) {
        const int system = m.Nk.trimmed().toInt();   // heat systems count from 0
        // The range check keeps the index inside the four heat systems' limits. A blank or
        // non-numeric Nk parses as 0 and so counts as the first system. If two records match the
        // same system, the later one in the list wins.
        if (m.Number != number || m.DeviceTypeName != meterTypeText_ || system < 0 || system >= 4)
            continue;
        for (size_t c = 0; c < 3; ++c) {
            facts.gmin[size_t(system)][c] = m.Gmin[c];
            facts.gmax[size_t(system)][c] = m.Gmax[c];
        }
    }
    return facts;
}

void ReportWorkspace::keepDecodedDump(const std::array<QString, ws::kArchiveTableCount> &tablePaths,
                                      const archives::DecodedRows &rows)
{
    readBack_->keepDecoding(tablePaths, rows);
    // A copy taken at this moment, so that a later decoding reported by the supplier doesn't
    // change the facts of the dump shown.
    keptFacts_ = dumpFacts_();
    // A day asked of another dump's table is none of this one's.
    askedFrom_ = QDate();
}

void ReportWorkspace::setReportIdentity(const QString &configFile, const QString &modelText, const QString &number)
{
    configFileName_ = configFile;
    // The type and number are also the key by which dumpFacts() finds the meter's state records,
    // the type by exact text and the number as an integer.
    meterTypeText_ = modelText;
    meterNumberText_ = number;
}

void ReportWorkspace::clearChangeFlags()
{
    configChanged_ = false;
    referenceChanged_ = false;
}

void ReportWorkspace::setGridRowCount(int rows)
{
    // A table read again has no period run.
    results_.Figures = PeriodFigures();
    // At least the heading, caption and flag rows remain, even for a table without data: a request
    // for 0 rows gives 3.
    reportGrid().setRowCount(std::max(rows, kFirstDataRow));
}

BoxId ReportWorkspace::boxOf(ws::TableBox id)
{
    switch (id) {
    case ws::TableBox::PeriodFrom:
        return BoxId::PeriodFrom;
    case ws::TableBox::PeriodTo:
        return BoxId::PeriodTo;
    case ws::TableBox::EventCodes:
        break;
    }
    // Event codes leave the switch by break and end up here.
    return BoxId::EventKinds;
}

void ReportWorkspace::clearBox(ws::TableBox id)
{
    box(boxOf(id)).clear();
    boxChanged(boxOf(id));
}

void ReportWorkspace::insertBoxItem(ws::TableBox id, int index, const QString &item)
{
    QStringList &items = box(boxOf(id)).items;
    // An index out of range is moved to the nearer end: in a list of 5, -1 inserts at the front
    // and 99 appends. Unlike clearBox, this sends the host no change notice.
    items.insert(std::clamp(index, 0, int(items.size())), item);
}

void ReportWorkspace::selectBoxItem(BoxId id, int index)
{
    DropDownBox &b = box(id);
    // An index outside the items selects nothing, stored as -1.
    b.index = index >= 0 && index < b.items.size() ? index : -1;
    // A newly selected from item replaces any day asked for earlier. setBoxIndex saves that day
    // before it calls here and may put it back.
    if (id == BoxId::PeriodFrom)
        askedFrom_ = QDate();
    boxChanged(id);
}

void ReportWorkspace::setBoxIndex(ws::TableBox id, int index)
{
    // Held here because selectBoxItem clears askedFrom_. It is restored when the table's kind and
    // the item shown are still those it was asked with. Dividing the table index by 8 drops the
    // heat system: going from table 10 to table 13 stays in kind 1 and can keep the day, while
    // table 18 is kind 2 and loses it.
    const QDate asked = askedFrom_;
    selectBoxItem(boxOf(id), index);
    // Another kind's table, or another item, is a period chosen anew.
    if (boxOf(id) == BoxId::PeriodFrom && askedFromKind_ == tableIndex_ / 8 && periodFromText() == askedFromItem_)
        askedFrom_ = asked;
}

// ---- heat systems and report kinds ----

int ReportWorkspace::checkedHeatSystem() const
{
    for (int row = 0; row < kHeatSystemRows; ++row)
        if (isChecked(control::heatSystemRadio(row)))
            return row;
    return kNoCheckedHeatSystem;
}

// Works in two passes. The first hides and unchecks the rows without a scheme and notes whether a
// checked one was among them; the second shows the rest and looks up their formulas. With
// keepSelection, the first shown row takes over a hidden row's check: if rows 0 and 2 are in use
// and row 1 was checked, row 0 becomes checked. Without it no row may be left checked, and
// SelectReportDataSet then picks one.
void ReportWorkspace::ShowHeatSystems(bool keepSelection)
{
    bool checkedRowHidden = false;
    for (int row = kHeatSystemRows - 1; row >= 0; --row) {
        if (heatSystemScheme(row) != kNone)
            continue;
        // Must be read before the radio is cleared below, or the lost selection would go
        // unnoticed.
        checkedRowHidden = checkedRowHidden || isChecked(control::heatSystemRadio(row));
        setControlVisible(control::heatSystemPanel(row), false);
        setControlChecked(control::heatSystemRadio(row), false);
        formulaTexts_[size_t(row)].clear();
    }
    for (int row = 0; row < kHeatSystemRows; ++row) {
        const QString scheme = heatSystemScheme(row);
        if (scheme == kNone)
            continue;
        setControlVisible(control::heatSystemPanel(row), true);
        formulaTexts_[size_t(row)] = schemes_.SchemeFormula(scheme);
        if (keepSelection && checkedRowHidden) {
            setControlChecked(control::heatSystemRadio(row), true);
            // Reset so that just the first shown row takes the check.
            checkedRowHidden = false;
        }
    }
}

void ReportWorkspace::SelectReportDataSet()
{
    heatSystem_ = checkedHeatSystem();
    // The value for no checked row is 8, one past the last row, so it can't serve as an index. The
    // first shown row is taken instead and its radio checked, which keeps the controls in step
    // with the table loaded.
    if (heatSystem_ == kNoCheckedHeatSystem) {
        heatSystem_ = -1;
        for (int row = 0; row < kHeatSystemRows && heatSystem_ < 0; ++row)
            if (isHeatSystemShown(row)) {
                heatSystem_ = row;
                setControlChecked(control::heatSystemRadio(row), true);
            }
    }
    const ReportKind k = kind();
    // Each kind takes a block of eight tables, one per heat system: system 2 with kind value 1
    // gives table 10. Events have a single table, so the heat system isn't added there.
    tableIndex_ = k == ReportKind::Events ? kEventsTableIndex : heatSystem_ + 8 * int(k);
    setControlEnabled(control::kStandardStatementButton, k != ReportKind::Events);
    setControlEnabled(control::kSupplierStatementButton, k != ReportKind::Events);
    setControlEnabled(control::kReferenceButton, k == ReportKind::Daily);
}

void ReportWorkspace::busy(bool on)
{
    // There is no nesting count: one call with false enables these groups again, however many
    // calls with true came before it.
    for (ControlId id : {control::kToolBar, control::kKindGroup, control::kHeatSystemGroup, control::kPeriodGroup})
        setControlEnabled(id, !on);
    host_->setBusy(on);
    // Breathing lets the window handle its events. It comes after the groups are disabled, so a
    // waiting click can't start a second run.
    if (on)
        progress_.breathe();
}

// Before another table is shown, the section of the one being left is stored.
void ReportWorkspace::storeLeftSection()
{
    if (!configChanged_)
        return;
    // The old section is removed first, because writing appends at the end of the lines and would
    // otherwise leave two for the same table. Both calls work on the table shown, so this has to
    // happen before tableIndex_ moves on.
    removeTableSection();
    writeTableSection();
    configChanged_ = false;
}

void ReportWorkspace::storeReferenceSection()
{
    if (!referenceChanged_)
        return;
    removeReferenceSection();
    writeReferenceSection();
    referenceChanged_ = false;
}

void ReportWorkspace::reloadTable()
{
    // Comes first because it settles tableIndex_, which the read-back is then given.
    SelectReportDataSet();
    ReadConfig();
    readBack_->GetStructDat(*this, tableIndex_, progress_);
}

void ReportWorkspace::readTable(int index)
{
    // Sets just the index: the heat system, the kind radios and the configuration stay as they
    // are, unlike in reloadTable().
    tableIndex_ = index;
    readBack_->GetStructDat(*this, tableIndex_, progress_);
}

void ReportWorkspace::loadReportKind()
{
    const ReportKind k = kind();
    reportGrid().setCell(Cell{0, tablecolumn::Date}, k == ReportKind::Monthly  ? QStringLiteral("Месяц")
                                                     : k == ReportKind::Yearly ? QStringLiteral("Год")
                                                                               : QStringLiteral("Дата"));
    busy(true);
    // Asked before the chart is recreated, so that the new table's chart is drawn only if one was
    // on view when the kind changed.
    const bool chartShown = charts_->chartVisible();
    charts_->recreateChart();
    // Has to precede reloadTable(), which moves tableIndex_ to the new table; after it, the edits
    // would be stored under the wrong section.
    storeLeftSection();
    reloadTable();
    showTableDates(tableIndex_);
    charts_->showChartPage(k == ReportKind::Events);
    if (chartShown)
        showChartOrEvents();
    collapseDataRows();
    busy(false);
}

void ReportWorkspace::applyWorkingTimeButton(const QString &schemeText)
{
    // Both open schemes offer the working-time button, but only the one with return sets this
    // flag.
    scheme2okSelected_ = schemeText == kOpenSchemeWithReturn;
    workingTimeButtonVisible_ = schemeText == kOpenScheme || schemeText == kOpenSchemeWithReturn;
    workingTimeButtonHint_ = workingTimeButtonVisible_ ? workingTimeHint() : QString();
    // Just the visible state is passed on here; selectHeatSystem has already hidden the button by
    // the time it calls this.
    if (workingTimeButtonVisible_)
        statements_->setWorkingTimeButton(true, workingTimeButtonHint_);
}

void ReportWorkspace::selectHeatSystem(int row)
{
    if (row < 0 || row >= kHeatSystemRows)
        return;
    scheme2okSelected_ = false;
    workingTimeButtonVisible_ = false;
    statements_->setWorkingTimeButton(false, workingTimeButtonHint_);
    busy(true);
    // setControlChecked doesn't make these radios exclusive, so each row is set, which also clears
    // the one left.
    for (int r = 0; r < kHeatSystemRows; ++r)
        setControlChecked(control::heatSystemRadio(r), r == row);
    applyWorkingTimeButton(heatSystemScheme(row));
    // Stored while tableIndex_ still names the table being left.
    storeLeftSection();
    reloadTable();
    if (charts_->chartVisible())
        showChartOrEvents();
    collapseDataRows();
    busy(false);
}

void ReportWorkspace::collapseDataRows()
{
    reportGrid().setRowsHidden(kFirstDataRow, true);
    gridChanged(GridId::Report);
}

void ReportWorkspace::expandDataRows()
{
    reportGrid().setRowsHidden(kFirstDataRow, false);
    gridChanged(GridId::Report);
}

// ---- the tool bar's runs ----

void ReportWorkspace::runStatement(StatementLayout layout)
{
    layout_ = layout;
    // Zero means the statement was built and nothing is said; any other code is shown as its
    // message.
    if (const int result = runReport())
        say(resultText(result));
}

void ReportWorkspace::makeStandardStatement() { runStatement(StatementLayout::Standard); }
void ReportWorkspace::makeSupplierStatement() { runStatement(StatementLayout::Supplier); }
void ReportWorkspace::makeHeaderOnlyStatement() { runStatement(StatementLayout::HeaderOnly); }

void ReportWorkspace::makeReferenceWorkbook()
{
    // The callback captures this local by reference, so it must be called before
    // ReferenceWorkbookRun returns. It stays false if the callback isn't called at all, and an
    // empty path brings up no message.
    bool opened = false;
    const QString saved = ReferenceWorkbookRun(*this, systemCodesOf(state_.connectionName),
                                               [this, &opened](const QString &path) { opened = host_->openDocument(path); });
    // With no program to show it, the operator is told where the workbook went.
    if (!saved.isEmpty() && !opened)
        say(QStringLiteral("Справка сохранена в файл:\n%1\nПрограмма для открытия книг Excel не найдена.")
                .arg(QDir::toNativeSeparators(saved)));
}

void ReportWorkspace::showChartOrEvents()
{
    GetBegEndInd();
    // Tested before the order of the rows: a begin of 5 with an end of -1 would otherwise be
    // reported as dates in the wrong order. Equal rows pass both tests, so a period of one row can
    // be drawn.
    if (period_.begin == -1 || period_.end == -1) {
        say(QStringLiteral("Нет данных для отображения."));
        return;
    }
    if (period_.end < period_.begin) {
        say(QStringLiteral("Конечная дата должна превосходить начальную дату."));
        return;
    }
    // Disabled only after the early returns above, so a refused period doesn't leave the tool bar
    // locked.
    setControlEnabled(control::kToolBar, false);
    charts_->setAxesAutomatic();
    if (kind() == ReportKind::Events) {
        charts_->showEventTable(*this, text(control::kServiceCode) == kServiceCode);
        charts_->drawEventChart(*this);
        charts_->setEventTableRow(2);
        charts_->setEventTableRow(period_.end);
    } else {
        // The event table goes with the events kind, so one left open is closed before a value
        // chart is drawn.
        charts_->closeEventTable();
        charts_->drawValueChart(*this);
    }
    setControlEnabled(control::kToolBar, true);
}

void ReportWorkspace::closeCompanions()
{
    host_->closeCalendar();
    charts_->closeWindows();
    statements_->closePreview();
}

void ReportWorkspace::saveOnClose()
{
    // Both sections go into the configuration lines before saveConfigFile writes those lines out
    // and releases them. If the window was not shown, the file isn't written, but the companions
    // are closed all the same.
    storeLeftSection();
    storeReferenceSection();
    if (windowShown_)
        saveConfigFile();
    closeCompanions();
}

QString ReportWorkspace::resultText(int code) const
{
    const auto &texts = state_.tables.ResultMessages;
    // A code outside the list falls back to the second message: -1 gives entry 1. The list
    // therefore needs at least two entries.
    return code >= 0 && code < int(texts.size()) ? texts[size_t(code)] : texts[1];
}

} // namespace reports
