#pragma once
// The HTML export of a standard daily statement: the extra fields, the Report/Html folder,
// the file name, then the protocol. The dialogs are behind HtmlExportUi so that the
// preview shows real ones and tests and dumptool answer them.
#include "workstation/reports/htmlprotocol.h"
#include "workstation/reports/statementrecords.h"

#include <QList>
#include <QMap>
#include <QString>

namespace reports {

// What the report run and the statement builder leave for the protocol.
struct HtmlProtocolData {
    int ProtocolType = -1;
    QMap<int, QString> ReportHeaderMap;
    QMap<int, FlowRange> FlowRangeMap;
    StatementRecords Records;   // the last of its rows is the totals row
};

class ReportWorkspace;

// The data of the last report run of `workspace` and the statement's records.
HtmlProtocolData htmlProtocolData(const ReportWorkspace &workspace, const StatementRecords &records);

class HtmlExportUi {
public:
    virtual ~HtmlExportUi() = default;
    // The extra-fields dialog on the header; false when not accepted.
    virtual bool askFields(QMap<int, QString> &header) = 0;
    // The save dialog in `folder` offering `defaultName`; empty when cancelled.
    virtual QString chooseFile(const QString &folder, const QString &defaultName) = 0;
};

struct HtmlExportPlace {
    QString programDir;
    QString settingsPath;   // for the checksum salt
    QString versionText;
};

// The protocol file of `data`; false when the operator cancelled or it was not written
// (said through the prompter). The dialog edits data.ReportHeaderMap.
bool ExportHtmlProtocol(const HtmlExportPlace &place, HtmlProtocolData &data, HtmlExportUi &ui);

// Without a dialog: the extra fields as the meter's fields file holds them (nothing is
// written there), then the protocol into `fileName`.
bool WriteHtmlProtocolWithStoredFields(const HtmlExportPlace &place, HtmlProtocolData data, const QString &fileName,
                                       QString *error);

// Writes the protocol of `data` into `fileName` with the salt of `settingsPath`.
bool WriteHtmlProtocol(const HtmlExportPlace &place, const HtmlProtocolData &data, const QString &fileName,
                       QString *error);

} // namespace reports
