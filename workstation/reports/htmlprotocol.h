#pragma once
// The HTML protocol file: the daily statement of one heat system as an XML document
// AV_PROTOCOL inside a script element "AVProtocol", then our renderer script that draws
// the printable page from it when a browser opens the file. cp1251, CR LF.
#include "workstation/reports/statementrecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace reports {

// A flow channel's range in m3/h.
struct FlowRange {
    float Gmin = 0;
    float Gmax = 0;
};

using ProtocolRow = QMap<int, QString>;   // report column 0..23 -> text

// Whether a protocol of the heat system's scheme `scheme` (header field 17) prints one
// flow: its second flow's and make-up water's columns and totals stay empty.
bool IsSingleFlowProtocol(const QString &scheme);

// "ЦО", "ГВС", "ТЭ" for 0..2, else empty.
QString ProtocolTypeName(int protocolType);

// Looks for ~ ! @ / \ # $ % ^ & * = | ` " in that order. With `replace` every occurrence
// becomes '_' and the result is 0; without it the 1-based position of the first
// occurrence of the first listed character that occurs, or 0.
int ReplaceBadFileNameChars(QString &text, bool replace);

// "<ADDRESS>, <SERIAL>, за <PROTOCOLMONTH> на <type>" (no address part when it is empty),
// bad characters replaced.
QString DefaultProtocolFileName(const QMap<int, QString> &header, int protocolType);

// A flow bound as the protocol writes it: three decimals, "1E3"-like beyond three
// integer digits; ',' as the decimal separator.
QString protocolFlowText(float value);

class HtmlProtocolWriter {
public:
    explicit HtmlProtocolWriter(const QString &salt);

    void SetHeader(const QMap<int, QString> &header);
    void SetProtocolType(int type) { protocolType_ = type; }
    void SetRows(const QList<ProtocolRow> &rows) { rows_ = rows; }
    void SetWorkCounters(const QMap<int, QString> &values) { workCounters_ = values; }
    void SetHeatCounters(const QMap<int, QString> &values) { heatCounters_ = values; }
    void SetTotalsStart(const QMap<int, QString> &values) { totalsStart_ = values; }
    void SetTotalsEnd(const QMap<int, QString> &values) { totalsEnd_ = values; }
    // Where counts start again in the period: a note under the totals each.
    void SetTotalsChanges(const QList<TotalsChange> &changes) { totalsChanges_ = changes; }
    void SetChannels(const QMap<int, FlowRange> &channels) { channels_ = channels; }
    void AddVendorSoft(const QString &text);

    // The whole file's bytes; empty when there are no rows (the totals row included).
    QByteArray render();
    // Writes render() under a temporary name and renames it. False with `error` set when
    // there are no rows or the file cannot be written; nothing is left behind then.
    bool SaveToFile(const QString &fileName, QString *error = nullptr);

    QString hash() const { return hash_; }
    bool singleFlowScheme() const { return singleFlow_; }

    static int NominalDiameterByFlow(const FlowRange &flow);

private:
    int WriteLine(const QString &text, int indent);
    void writeHeader();
    void writeData();
    QString recordLine(const ProtocolRow &row) const;
    QString sumLine(const ProtocolRow &row) const;
    QString totalLine(const QMap<int, QString> &totals) const;
    QStringList totalsNotes() const;
    QString cellValue(const ProtocolRow &row, int parameter) const;
    bool present(int parameter) const;

    QByteArray out_;
    int protocolType_ = 0;
    bool singleFlow_ = false;
    QMap<int, QString> header_;
    QList<ProtocolRow> rows_;
    QMap<int, QString> workCounters_, heatCounters_, totalsStart_, totalsEnd_;
    QList<TotalsChange> totalsChanges_;
    QMap<int, FlowRange> channels_;
    QString vendor_ = QStringLiteral("Морвеста");
    QString vendorSoft_;
    QString salt_;
    QString hashText_;
    QString hash_;
};

// The renderer: one line of script defining StartUp().
QString htmlRendererScript();
// The page the renderer draws, as HTML of its own (a div "AVPage" that the renderer
// replaces), from the AV_PROTOCOL XML; empty when it lacks its header or data.
QString htmlStaticPage(const QString &protocolXml);

} // namespace reports
