#pragma once
// The HTML protocol's header (keys 1..20) and flow channels, taken from the processing
// window at every report run.
#include "workstation/reports/htmlprotocol.h"

#include <QDate>
#include <QMap>
#include <QString>

namespace reports {

class ReportWorkspace;

// "Март 2015": the month's name as the protocol and its file name give it.
QString protocolMonthText(const QDate &date);

// Fills `header` keys 1..20 and `flows` keys 0..2 for the checked heat system.
void FillProtocolHeader(const ReportWorkspace &workspace, QMap<int, QString> &header,
                        QMap<int, FlowRange> &flows);

} // namespace reports
