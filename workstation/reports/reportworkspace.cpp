#include "workstation/reports/reportworkspace.h"

#include "platform/prompter.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/safepath.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/referenceworkbook.h"

#include <QDir>

namespace reports {

namespace {

const QString kNone = QStringLiteral("Нет");
const QString kScheme2ok = QStringLiteral("М[2oк]");   // Cyrillic М and к, Latin o
const QString kScheme2o = QStringLiteral("M[2o]");
const QString kServiceCode = QStringLiteral("KVLM");

struct KindRadio {
    const char *name;
    ReportKind kind;
    const char *caption;
};
const KindRadio kKindRadios[] = {{"RadioButton1", ReportKind::Hourly, "Часовой"},
                                 {"RadioButton2", ReportKind::Daily, "Суточный"},
                                 {"RadioButton12", ReportKind::Monthly, "Месячный"},
                                 {"RadioButton13", ReportKind::Yearly, "Годовой"},
                                 {"RadioButton3", ReportKind::Events, "События"}};

bool isKindRadio(const QString &name)
{
    for (const KindRadio &k : kKindRadios)
        if (name == QLatin1String(k.name))
            return true;
    return false;
}

QString panelOf(int row) { return QStringLiteral("Panel%1").arg(8 + row); }
QString schemeEditOf(int row) { return QStringLiteral("Edit%1").arg(18 + row); }
QString radioOf(int row) { return QStringLiteral("RadioButton%1").arg(4 + row); }

// Null reference objects: neighbours that are not there do nothing.
ReportWindowHost &noHost()
{
    static ReportWindowHost none;
    return none;
}
ReportCharts &noCharts()
{
    static ReportCharts none;
    return none;
}
ReportStatements &noStatements()
{
    static ReportStatements none;
    return none;
}
BatchPeriod &noBatch()
{
    static BatchPeriod none;
    return none;
}

void say(const QString &text)
{
    prompter().message(ws::kApplicationTitle, text);
}

} // namespace

ReportWorkspace::ReportWorkspace(ws::WorkstationState &state, ReportSchemes &schemes)
    : state_(state), schemes_(schemes), readBack_(std::make_unique<ws::ArchiveTableReadBack>(state)),
      dumpFacts_([] { return ReportDumpFacts{}; }), host_(&noHost()), charts_(&noCharts()),
      statements_(&noStatements()), batch_(&noBatch()),
      grids_{ReportGrid(kReportColumns, kFirstDataRow), ReportGrid(3, 23), ReportGrid(3, 13), ReportGrid(2, 22),
             ReportGrid(3, 16)}
{
    ReportGrid &report = grid(1);
    for (int c = 0; c < 24; ++c)
        report.setCell(c, 0, state_.tables.ArchiveColumnNames[size_t(c)]);
    for (int c = 24; c < kReportColumns; ++c)
        report.setColumnWidth(c, -1);
    for (int n : {2, 3, 5}) {
        grid(n).setCell(1, 0, QStringLiteral("Название"));
        grid(n).setCell(2, 0, QStringLiteral("Значение"));
    }
    grid(4).setCell(1, 0, QStringLiteral("Название"));
    box(3).items = {QStringLiteral("Отчет"), QStringLiteral("График"), QStringLiteral("Справка"),
                    QStringLiteral("Конфигурация")};
    box(3).index = 0;
    box(3).visible = false;
    box(6).visible = false;
    for (const KindRadio &k : kKindRadios) {
        ControlState &radio = controls_.edit(QString::fromLatin1(k.name));
        radio.checked = k.kind == ReportKind::Daily;
        radio.text = QString::fromUtf8(k.caption);
    }
    controls_.edit(radioOf(0)).checked = true;
    for (const char *hidden : {"btFullTable", "Button2", "GroupBox8", "Edit15", "Label7"})
        controls_.edit(QString::fromLatin1(hidden)).visible = false;
}

ReportWorkspace::~ReportWorkspace() = default;

void ReportWorkspace::setHost(ReportWindowHost *host) { host_ = host ? host : &noHost(); }
void ReportWorkspace::setCharts(ReportCharts *charts) { charts_ = charts ? charts : &noCharts(); }
void ReportWorkspace::setStatements(ReportStatements *statements)
{
    statements_ = statements ? statements : &noStatements();
}
void ReportWorkspace::setBatchPeriod(BatchPeriod *batch) { batch_ = batch ? batch : &noBatch(); }

// ---- the model ----

void ReportWorkspace::setControlText(const QString &name, const QString &text)
{
    controls_.edit(name).text = text;
    host_->controlChanged(name);
}

void ReportWorkspace::setControlVisible(const QString &name, bool visible)
{
    controls_.edit(name).visible = visible;
    host_->controlChanged(name);
}

void ReportWorkspace::setControlEnabled(const QString &name, bool enabled)
{
    controls_.edit(name).enabled = enabled;
    host_->controlChanged(name);
}

void ReportWorkspace::setControlChecked(const QString &name, bool checked)
{
    if (checked && isKindRadio(name))
        for (const KindRadio &k : kKindRadios)
            if (name != QLatin1String(k.name) && controls_.get(QString::fromLatin1(k.name)).checked) {
                controls_.edit(QString::fromLatin1(k.name)).checked = false;
                host_->controlChanged(QString::fromLatin1(k.name));
            }
    controls_.edit(name).checked = checked;
    host_->controlChanged(name);
}

ReportKind ReportWorkspace::kind() const
{
    for (const KindRadio &k : kKindRadios)
        if (isChecked(QString::fromLatin1(k.name)))
            return k.kind;
    return ReportKind::Hourly;
}

QString ReportWorkspace::settingsColumnName(int column) const
{
    return column >= 0 && column < 24 ? state_.settings.report.FieldNam[size_t(column)] : QString();
}

QString ReportWorkspace::tempFolder() const
{
    return QDir(state_.programDir).filePath(QStringLiteral("Temp"));
}

QString ReportWorkspace::configFilePath() const
{
    return QDir(tempFolder()).filePath(ws::safePathComponent(ConfigFileName));
}

void ReportWorkspace::setCaption(const QString &caption)
{
    caption_ = caption;
    host_->controlChanged(QStringLiteral("Form2"));
}

void ReportWorkspace::setMemoLines(const QStringList &lines)
{
    memo_ = lines;
    host_->controlChanged(QStringLiteral("Memo1"));
}

void ReportWorkspace::setReportIdentity(const QString &configFile, const QString &modelText, const QString &number)
{
    ConfigFileName = configFile;
    MeterTypeText = modelText;
    MeterNumberText = number;
}

void ReportWorkspace::clearChangeFlags()
{
    ConfigChanged = false;
    ReferenceChanged = false;
}

void ReportWorkspace::showPreviewHotWaterButton(const QString &hint)
{
    WorkingTimeButtonVisible = true;
    WorkingTimeButtonHint = hint;
    statements_->setWorkingTimeButton(true, hint);
}

void ReportWorkspace::setGridRowCount(int rows)
{
    grid(1).setRowCount(std::max(rows, kFirstDataRow));
}

void ReportWorkspace::clearCombo(int n)
{
    if (n < 1 || n > 6)
        return;
    box(n).clear();
    boxChanged(n);
}

void ReportWorkspace::addComboItem(int n, const QString &item)
{
    if (n >= 1 && n <= 6)
        box(n).items << item;
}

void ReportWorkspace::insertComboItem(int n, int index, const QString &item)
{
    if (n >= 1 && n <= 6)
        box(n).items.insert(std::clamp(index, 0, int(box(n).items.size())), item);
}

void ReportWorkspace::setComboIndex(int n, int index)
{
    if (n < 1 || n > 6)
        return;
    box(n).index = index >= 0 && index < box(n).items.size() ? index : -1;
    boxChanged(n);
}

void ReportWorkspace::setGauge(int minimum, int maximum, int position)
{
    gauge_ = {minimum, maximum, position};
}

// ---- heat systems and report kinds ----

int ReportWorkspace::FirstCheckedHeatSystem() const
{
    for (int row = 0; row < kHeatSystemRows; ++row)
        if (isChecked(radioOf(row)))
            return row;
    return kNoCheckedHeatSystem;
}

void ReportWorkspace::ShowHeatSystems(bool keepSelection)
{
    bool checkedRowHidden = false;
    for (int row = kHeatSystemRows - 1; row >= 0; --row) {
        if (text(schemeEditOf(row)) != kNone)
            continue;
        checkedRowHidden = checkedRowHidden || isChecked(radioOf(row));
        setControlVisible(panelOf(row), false);
        setControlChecked(radioOf(row), false);
        FormulaTexts[size_t(row)].clear();
    }
    for (int row = 0; row < kHeatSystemRows; ++row) {
        const QString scheme = text(schemeEditOf(row));
        if (scheme == kNone)
            continue;
        setControlVisible(panelOf(row), true);
        FormulaTexts[size_t(row)] = schemes_.SchemeFormula(scheme);
        if (keepSelection && checkedRowHidden) {
            setControlChecked(radioOf(row), true);
            checkedRowHidden = false;
        }
    }
}

void ReportWorkspace::SelectReportDataSet()
{
    HeatSystemIndex = FirstCheckedHeatSystem();
    if (HeatSystemIndex == kNoCheckedHeatSystem) {
        HeatSystemIndex = -1;
        for (int row = 0; row < kHeatSystemRows && HeatSystemIndex < 0; ++row)
            if (isShown(panelOf(row))) {
                HeatSystemIndex = row;
                setControlChecked(radioOf(row), true);
            }
    }
    const ReportKind k = kind();
    ArchiveTableIndex = k == ReportKind::Events ? kEventsTableIndex : HeatSystemIndex + 8 * int(k);
    setControlEnabled(QStringLiteral("ToolButton2"), k != ReportKind::Events);
    setControlEnabled(QStringLiteral("tbtLoren"), k != ReportKind::Events);
    setControlEnabled(QStringLiteral("ToolButton6"), k == ReportKind::Daily);
}

void ReportWorkspace::busy(bool on)
{
    for (const char *name : {"ToolBar2", "GroupBox1", "GroupBox2", "GroupBox3"})
        setControlEnabled(QString::fromLatin1(name), !on);
    host_->setBusy(on);
    if (on)
        host_->processPendingEvents();
}

// Before another table is shown, the section of the one being left is stored.
void ReportWorkspace::storeLeftSection()
{
    if (!ConfigChanged)
        return;
    DeleteConfig();
    WriteConfig();
    ConfigChanged = false;
}

void ReportWorkspace::reloadTable()
{
    SelectReportDataSet();
    ReadConfig();
    readBack_->GetStructDat(*this);
}

void ReportWorkspace::loadChosenReport()
{
    const ReportKind k = kind();
    grid(1).setCell(0, 0, k == ReportKind::Monthly ? QStringLiteral("Месяц")
                        : k == ReportKind::Yearly  ? QStringLiteral("Год")
                                                   : QStringLiteral("Дата"));
    busy(true);
    const bool chartShown = charts_->chartVisible();
    charts_->recreateChart();
    storeLeftSection();
    reloadTable();
    readBack_->GetBegEndDate(*this, ArchiveTableIndex);
    charts_->showChartPage(k == ReportKind::Events);
    if (chartShown)
        ToolButton3Click();
    CollapseDataRows();
    busy(false);
}

void ReportWorkspace::applyWorkingTimeButton(const QString &schemeText)
{
    SchemeM2okSelected = schemeText == kScheme2ok;
    WorkingTimeButtonVisible = schemeText == kScheme2o || schemeText == kScheme2ok;
    WorkingTimeButtonHint = WorkingTimeButtonVisible
                                ? QStringLiteral("Время работы ВУ при t1 < ")
                                      + QString::number(state_.settings.form.Dt1min[0]) + QStringLiteral(" °С")
                                : QString();
    if (WorkingTimeButtonVisible)
        statements_->setWorkingTimeButton(true, WorkingTimeButtonHint);
}

void ReportWorkspace::RadioButton4Click(int row)
{
    if (row < 0 || row >= kHeatSystemRows)
        return;
    SchemeM2okSelected = false;
    WorkingTimeButtonVisible = false;
    statements_->setWorkingTimeButton(false, WorkingTimeButtonHint);
    busy(true);
    for (int r = 0; r < kHeatSystemRows; ++r)
        setControlChecked(radioOf(r), r == row);
    applyWorkingTimeButton(text(schemeEditOf(row)));
    storeLeftSection();
    reloadTable();
    if (charts_->chartVisible())
        ToolButton3Click();
    CollapseDataRows();
    busy(false);
}

void ReportWorkspace::CollapseDataRows()
{
    grid(1).setRowsHidden(kFirstDataRow, true);
    host_->gridChanged(1);
}

void ReportWorkspace::ExpandDataRows()
{
    grid(1).setRowsHidden(kFirstDataRow, false);
    host_->gridChanged(1);
}

// ---- tool buttons ----

void ReportWorkspace::ToolButton2Click()
{
    SupplierLayoutRequested = false;
    HeaderOnlyRequested = false;
    if (const int result = RunReport())
        say(resultText(result));
}

void ReportWorkspace::tbtLorenClick()
{
    SupplierLayoutRequested = true;
    HeaderOnlyRequested = false;
    if (const int result = RunReport())
        say(resultText(result));
}

void ReportWorkspace::Button2Click()
{
    HeaderOnlyRequested = true;
    SupplierLayoutRequested = false;
    if (const int result = RunReport())
        say(resultText(result));
}

void ReportWorkspace::ToolButton6Click()
{
    ReferenceWorkbookRun(*this, systemCodesOf(state_.connectionName),
                         [this](const QString &path) { host_->openDocument(path); });
}

void ReportWorkspace::ToolButton3Click()
{
    GetBegEndInd();
    if (BeginRow == -1 || EndRow == -1) {
        say(QStringLiteral("Нет данных для отображения."));
        return;
    }
    if (EndRow < BeginRow) {
        say(QStringLiteral("Конечная дата должна превосходить начальную дату."));
        return;
    }
    setControlEnabled(QStringLiteral("ToolBar2"), false);
    charts_->setAxesAutomatic();
    if (kind() == ReportKind::Events) {
        charts_->showEventTable(*this, text(QStringLiteral("MaskEdit1")) == kServiceCode);
        charts_->drawEventChart(*this);
        charts_->setEventTableRow(2);
        charts_->setEventTableRow(EndRow);
    } else {
        charts_->closeEventTable();
        charts_->drawValueChart(*this);
    }
    setControlEnabled(QStringLiteral("ToolBar2"), true);
}

void ReportWorkspace::FormShow()
{
    WindowShown = true;
}

void ReportWorkspace::FormClose()
{
    storeLeftSection();
    if (ReferenceChanged) {
        DeleteConfigSpr();
        WriteConfigSpr();
        ReferenceChanged = false;
    }
    if (WindowShown)
        SaveConfig();
    host_->closeCalendar();
    charts_->closeWindows();
    statements_->closePreview();
}

QString ReportWorkspace::resultText(int code) const
{
    const auto &texts = state_.tables.ResultMessages;
    return code >= 0 && code < int(texts.size()) ? texts[size_t(code)] : texts[1];
}

} // namespace reports
