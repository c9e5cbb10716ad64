/*
 * Builds the HTML protocol from the last report run's results and the statement's records, and has
 * HtmlProtocolWriter save it. The interactive path and the stored-fields path both end in
 * WriteHtmlProtocol and differ in where the extra header fields come from. Those fields must be in
 * ReportHeaderMap before that call, because the header is handed to the writer as it stands then.
 */
#include "workstation/reports/htmlprotocolexport.h"

#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/htmlfields.h"
#include "workstation/reports/reportworkspace.h"

#include <QDir>

namespace reports {

HtmlProtocolData htmlProtocolData(const ReportWorkspace &workspace, const StatementRecords &records)
{
    HtmlProtocolData data;
    data.ProtocolType = workspace.results().ProtocolType;
    data.ReportHeaderMap = workspace.results().ReportHeaderMap;
    data.FlowRangeMap = workspace.results().FlowRangeMap;
    data.Records = records;
    return data;
}

// `data` is taken by value, so the stored fields are merged into a copy and the caller's header
// stays as it was; ExportHtmlProtocol, with its reference, keeps the dialog's edits.
bool WriteHtmlProtocolWithStoredFields(const HtmlExportPlace &place, HtmlProtocolData data, const QString &fileName,
                                       QString *error)
{
    HtmlFields fields;
    if (!LoadHtmlConfig(HtmlFieldsFile(place.programDir, data.ReportHeaderMap), fields)) {
        if (error)
            *error = QStringLiteral("Error: Save Html Config");
        return false;
    }
    applyHtmlFields(withHeaderDefaults(fields, data.ReportHeaderMap), data.ReportHeaderMap);
    return WriteHtmlProtocol(place, data, fileName, error);
}

bool WriteHtmlProtocol(const HtmlExportPlace &place, const HtmlProtocolData &data, const QString &fileName,
                       QString *error)
{
    // A new writer for each file, so no vendor text or rows carry over from an earlier export.
    HtmlProtocolWriter writer(htmlSalt(place.settingsPath));
    writer.SetHeader(data.ReportHeaderMap);
    writer.SetProtocolType(data.ProtocolType);
    writer.SetRows(data.Records.StatementRows);
    writer.SetWorkCounters(data.Records.WorkCounterValues);
    writer.SetHeatCounters(data.Records.HeatCounterValues);
    writer.SetTotalsStart(data.Records.TotalsStart);
    writer.SetTotalsEnd(data.Records.TotalsEnd);
    writer.SetTotalsChanges(data.Records.TotalsChanges);
    writer.SetChannels(data.FlowRangeMap);
    writer.AddVendorSoft(place.versionText);
    return writer.SaveToFile(fileName, error);
}

bool ExportHtmlProtocol(const HtmlExportPlace &place, HtmlProtocolData &data, HtmlExportUi &ui)
{
    // Asked before the file name, since DefaultProtocolFileName reads the header that the dialog
    // may have changed.
    if (!ui.askFields(data.ReportHeaderMap))
        return false;
    const QString folder = QDir(place.programDir).filePath(QStringLiteral("Report/Html"));
    // mkpath also succeeds when the folder already exists, so repeated exports pass here.
    if (!QDir().mkpath(folder)) {
        prompter().message(ws::kApplicationTitle, platform::cannotCreateFolderText(folder), Prompter::Critical);
        return false;
    }
    const QString name = ui.chooseFile(folder, DefaultProtocolFileName(data.ReportHeaderMap, data.ProtocolType));
    if (name.isEmpty())
        return false;
    QString error;
    if (!WriteHtmlProtocol(place, data, name, &error)) {
        prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
        return false;
    }
    return true;
}

} // namespace reports
