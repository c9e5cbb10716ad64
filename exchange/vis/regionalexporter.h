#pragma once
// The regional export's row loop (the export timer's tick; the engine runs the frame
// around it: its guard, the requery, holding the poll timer back and what follows the
// loop). For every heat system that is to be sent and whose sending period has run
// out it polls the meter once, builds the bodies of that heat system and of the
// meter's other heat systems whose last post lies close to its own, posts them in
// ascending `Код_сч` and records each outcome in `Сост_сч`.
#include "exchange/engine/exchangeengine.h"
#include "exchange/vis/vishttpclient.h"

#include <QMap>
#include <QSet>
#include <QUrl>

namespace exchange::vis {

class RegionalExporter : public RegionalExport {
public:
    // A companion goes along when its last post, moved 5 minutes earlier, lies within 5
    // whole minutes of the due row's: from one minute before the due row's last post to
    // eleven minutes after it, both ends excluded.
    static constexpr int CompanionShiftMinutes = 5;
    static constexpr int CompanionWindowMinutes = 5;

    explicit RegionalExporter(ExchangeEngine &engine);
    // The posts with these time-outs, their waits counted on `httpWaitClock` (nullptr:
    // the current clock).
    RegionalExporter(ExchangeEngine &engine, const VisHttpClient::Timeouts &httpTimeouts, Clock *httpWaitClock);

    void exportRows() override;

private:
    // One row of the loop; false ends the loop (a database error, the cancel).
    bool exportRow(const ObjectRow &row, const QUrl &url, QSet<int> &sentAlong);
    // Bodies of the due row's companions into `bodies`; false on a database error.
    bool addCompanions(const ObjectRow &row, const QDateTime &last, const QDateTime &t,
                       QMap<int, QByteArray> &bodies, QSet<int> &sentAlong, QString &names);
    bool buildBody(int code, const QDateTime &t, QByteArray *body);
    // The running work's cancel (a stop, the close): looked at between exchanges and in
    // the waits of a post; the loop then ends and what was not posted stays due.
    bool cancelled() const;
    // Posts every body; false on a database error or the cancel.
    bool postBodies(const QMap<int, QByteArray> &bodies, const QUrl &url);
    // ParseSendTime; a text that does not read is logged and counts as never sent.
    QDateTime lastSendOf(int code, const QString &text);
    // The endpoint from [Obmen] VisServer; invalid (and said once in the log) when
    // there is none.
    QUrl endpoint();

    ExchangeEngine &engine_;
    VisHttpClient http_;
    bool serverProblemLogged_ = false;
};

} // namespace exchange::vis
