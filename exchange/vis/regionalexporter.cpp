/*
 * Sends due heat systems to the regional server, one object-table row at a time. A due row has its
 * meter polled; JSON bodies are then built from what the database holds, for the row and for
 * companions on the same meter, and each post's outcome is written back as a mark. The set
 * sentAlong lives for one tick and keeps a companion from being handled again by its own row.
 * Trouble with one row's link, poll or post lets the loop go on, while a database error or the
 * cancel ends it.
 */
#include "exchange/vis/regionalexporter.h"

#include "exchange/vis/sendtime.h"
#include "exchange/vis/visserver.h"
#include "exchange/vis/visstate.h"
#include "platform/clock.h"

namespace exchange::vis {

namespace {

constexpr qint64 MsPerMinute = 60 * 1000;
constexpr int StatusPanel = 2;

const QString SentText = QStringLiteral("Данные отправлены в ВИС МВИТУ");
const QString NotSentText = QStringLiteral("Данные не удалось отправить в ВИС МВИТУ");

} // namespace

RegionalExporter::RegionalExporter(ExchangeEngine &engine) : engine_(engine) {}

RegionalExporter::RegionalExporter(ExchangeEngine &engine, const VisHttpClient::Timeouts &httpTimeouts,
                                   Clock *httpWaitClock)
    : engine_(engine), http_(httpTimeouts, httpWaitClock)
{
}

bool RegionalExporter::cancelled() const
{
    return engine_.flags().StopRequested;
}

QUrl RegionalExporter::endpoint()
{
    QString why;
    const QUrl url = visEndpointUrl(engine_.settings().VisServer, &why);
    if (!url.isValid() && !serverProblemLogged_) {
        serverProblemLogged_ = true;
        engine_.logLine(QStringLiteral("Передача в ВИС МВИТУ не выполняется: сервер ([Obmen] VisServer) - ") + why);
    }
    return url;
}

void RegionalExporter::exportRows()
{
    const QUrl url = endpoint();
    if (!url.isValid())
        return;
    QSet<int> sentAlong;
    // The loop walks its own copy of the rows, so a change to the object table during a poll does
    // not disturb it.
    const QVector<ObjectRow> rows = engine_.objectTable().rows();
    for (const ObjectRow &row : rows) {
        if (cancelled() || !exportRow(row, url, sentAlong))
            return;   // the rows after it are examined at the next tick
    }
}

QDateTime RegionalExporter::lastSendOf(int code, const QString &text)
{
    QDateTime last;
    if (ParseSendTime(text, &last))
        return last;
    engine_.logLine(QStringLiteral("Неверное время последней передачи в ВИС МВИТУ \"%1\" (код ТС %2):"
                                   " считается, что передачи не было")
                        .arg(text)
                        .arg(code));
    return neverSent();
}

bool RegionalExporter::exportRow(const ObjectRow &row, const QUrl &url, QSet<int> &sentAlong)
{
    if (sentAlong.contains(row.code) || row.SwitchedOff)
        return true;
    VisStateTable table(engine_.database());
    SendState state;
    if (!table.sendState(row.code, &state))
        return false;
    if (!state.found || !state.NeedSend)
        return true;

    // Due when FrequenceSend minutes have passed since the last post (under a
    // millisecond counts as equal).
    const QDateTime t = currentClock().now();
    const QDateTime last = lastSendOf(row.code, state.LastSendDateTime);
    // With a period of 60 and a last post at 08:05:03, the sum at 09:04:03 is -59 + 60 = 1 minute
    // and the row waits; at 09:05:03 it is 0 and the row is due.
    if (naiveMsBetween(t, last) + qint64(state.FrequenceSend) * MsPerMinute >= 1)
        return true;

    engine_.logLine(QString());
    engine_.logLine(QStringLiteral("===== ОПРОС ТС ДЛЯ ПЕРЕДАЧИ В ВИС МВИТУ ====="));
    engine_.setStatusText(StatusPanel, QStringLiteral("Обмен включен"));
    if (engine_.setUpRowLink(row) != ExchangeEngine::LinkSetup::Ready)
        return true;   // the row stays due
    const int result = engine_.pollRow(row);
    if (result < 0)
        return true;   // not one of the polled families
    // Checked before the result is used, so a poll cut short by the cancel is not marked as
    // failed.
    if (cancelled())
        return false;   // nothing was posted: the row stays due
    // A poll that stopped without a cancel records the failure and posts nothing; the loop ends
    // only if the mark cannot be written.
    if (result == PollStopped)
        return table.markFailed(row.code);

    QMap<int, QByteArray> bodies;
    QString names = heatSystemName(row.TSystem);
    if (!addCompanions(row, last, t, bodies, sentAlong, names))
        return false;
    const QString about = QStringLiteral("Отправка данных о ") + row.TypeName + QLatin1Char(' ')
        + QString::number(row.Number) + QLatin1Char(' ') + names + QStringLiteral(" в ВИС МВИТУ");
    engine_.setStatusText(StatusPanel, about);
    QByteArray body;
    // Built only after the poll because bodyFields reads the database, where the new readings are;
    // t is still the moment before the poll, shared with the companions' bodies.
    if (!buildBody(row.code, t, &body))
        return false;
    bodies.insert(row.code, body);
    engine_.logLine(QString());
    engine_.logLine(about + QStringLiteral(" по адресу ") + url.toString());
    if (!postBodies(bodies, url))
        return false;
    engine_.showPollResult(row, result);
    return true;
}

bool RegionalExporter::addCompanions(const ObjectRow &row, const QDateTime &last, const QDateTime &t,
                                     QMap<int, QByteArray> &bodies, QSet<int> &sentAlong, QString &names)
{
    VisStateTable table(engine_.database());
    for (const ObjectRow &other : engine_.objectTable().rowsOfMeter(row.Number)) {
        if (other.code == row.code)
            continue;
        SendState state;
        if (!table.sendState(other.code, &state))
            return false;
        if (!state.found || !state.NeedSend)
            continue;   // a switched-off companion still goes along
        const QDateTime its = lastSendOf(other.code, state.LastSendDateTime);
        // |Last - (its - 5 min)| in whole minutes, the remainder dropped.
        const qint64 apart = naiveMsBetween(its, last) + CompanionShiftMinutes * MsPerMinute;
        if (qAbs(apart) / MsPerMinute > CompanionWindowMinutes)
            continue;
        QByteArray body;
        if (!buildBody(other.code, t, &body))
            return false;
        bodies.insert(other.code, body);
        // Entered before the post, so a companion whose post fails is not tried again by its own
        // row in this tick.
        sentAlong.insert(other.code);
        names += QLatin1Char(',') + heatSystemName(other.TSystem);
    }
    return true;
}

bool RegionalExporter::buildBody(int code, const QDateTime &t, QByteArray *body)
{
    VisStateTable table(engine_.database());
    VisFields fields;
    if (!table.bodyFields(code, &fields))
        return false;
    *body = buildVisJson(fields, t);
    return true;
}

bool RegionalExporter::postBodies(const QMap<int, QByteArray> &bodies, const QUrl &url)
{
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
        if (cancelled())
            return false;
        const VisHttpClient::Result posted = http_.post(url, it.value(), [this] { return cancelled(); });
        if (posted.cancelled)
            return false;   // whether it arrived is unknown: the row stays as it was
        const QString text = posted.ok ? SentText : NotSentText;
        engine_.logLine(text);
        engine_.setStatusText(StatusPanel, text);
        const int code = it.key();
        const bool sent = posted.ok;
        // Taken after the post, so the next period counts from here and not from the time in the
        // body.
        const QString when = formatSendTime(currentClock().now());
        // Captures copies and uses the connection it is handed, so it depends neither on this
        // loop's variables nor on engine_.database().
        DatabaseWrite mark = [code, sent, when](QSqlDatabase &db, QString *error) {
            VisStateTable table(db);
            if (sent ? table.markSent(code, when) : table.markFailed(code))
                return true;
            *error = table.lastError();
            return false;
        };
        if (engine_.writeToDatabase(QStringLiteral("export mark %1").arg(code), std::move(mark), nullptr)
            == WriteOutcome::Failed)
            return false;
    }
    return true;
}

} // namespace exchange::vis
