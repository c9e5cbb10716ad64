/*
 * Goes through the heads in order of their code, asks each watched one over the shared meter link
 * and stores what it answered. For each head controlHead lets setUpLink prepare the line, sends
 * the request that fits the head's kind, retries, and passes the result to writeValue. Walk::Next
 * goes on to the following head, while Walk::End stops the whole pass, as when polling is switched
 * off or a modem call fails. The link's meter number is borrowed for the pass and put back at its
 * end.
 */
#include "exchange/dravel/impulseinputs.h"

#include "exchange/dravel/dravelanswers.h"
#include "exchange/dravel/dravelcommands.h"
#include "exchange/link/modem.h"
#include "protocol/requestframe.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

namespace exchange::dravel {

namespace {

constexpr quint8 ControlMode = 4;
constexpr quint8 InputsMode = 128;
constexpr int NoAnswerValue = -1;
constexpr quint8 InputBit28 = 0x10;   // byte 35 of the ИБ flags answer

} // namespace

DravelImpulseInputs::DravelImpulseInputs(ExchangeContext &ctx, DravelSession &session)
    : ctx_(ctx), session_(session)
{
}

bool DravelImpulseInputs::anyHeadWatched()
{
    // One column to read: the rows themselves are read only when a head may be watched.
    QSqlQuery *q = statements_->prepared(ctx_.database(), QByteArrayLiteral("watched"), [] {
        return QStringLiteral("SELECT count(*) FROM \"Список_ИБ\" WHERE \"Контроль\" <> 0");
    });
    NativeSelect count(q);
    // When the count cannot be run, the answer is "maybe", and readHeads tries the full query
    // instead of silently skipping the heads.
    if (!count.isValid())
        return true;
    // A failed step also counts as watched. A NULL Контроль is not counted, which agrees with
    // readHeads, where it reads as 0.
    return !count.next() || count.intAt(0) > 0;
}

QVector<ImpulseHead> DravelImpulseInputs::readHeads()
{
    QVector<ImpulseHead> heads;
    if (!anyHeadWatched())
        return heads;
    QSqlQuery *q = statements_->prepared(ctx_.database(), QByteArrayLiteral("heads"), [] {
        return QStringLiteral("SELECT \"Код\", \"Контроль\", \"Number\", \"Номер_головы\", \"Индекс\", \"Ду\","
                       " \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"Telephon\""
                       " FROM \"Список_ИБ\" ORDER BY \"Код\"");
    });
    if (!q || !q->exec())
        return heads;
    while (q->next()) {
        ImpulseHead h;
        h.code = q->value(0).toInt();
        h.control = q->value(1).toInt();
        // Kept apart from the number itself, because an empty or NULL Number would read as 0 just
        // like a real zero.
        h.hasNumber = !q->value(2).isNull() && !q->value(2).toString().isEmpty();
        h.number = q->value(2).toInt();
        h.headAddress = q->value(3).toInt();
        h.index = q->value(4).toInt();
        h.adapter = q->value(5).toInt();
        h.link.comPort = q->value(6).toInt();
        h.link.serialProtocol = q->value(7).toInt();
        h.link.modemType = q->value(8).toInt();
        h.link.ipAddress = q->value(9).toString();
        h.link.networkPort = q->value(10).toInt();
        h.link.ipProtocol = q->value(11).toInt();
        h.Telephon = q->value(12).toString();
        heads.append(h);
    }
    // All rows are copied by now. Ending the SELECT here releases its read snapshot before the
    // heads are asked and their values are written to the same table.
    q->finish();
    return heads;
}

void DravelImpulseInputs::controlImpulseInputs()
{
    MeterLink &link = ctx_.link();
    const quint32 savedNumber = link.meterNumber;
    ctx_.log().logLine(QString());
    ctx_.log().logLine(QStringLiteral("Контроль импульсных входов: START"));
    for (const ImpulseHead &head : readHeads()) {
        if (head.control == 0 || !head.hasNumber || head.link.ipAddress.isEmpty())
            continue;
        if (controlHead(head) == Walk::End)
            break;
    }
    // Reached after an early break too, so the poll that follows finds its own meter number again.
    link.meterNumber = savedNumber;
    ctx_.log().logLine(QStringLiteral("Контроль импульсных входов: STOP"));
    ctx_.log().logLine(QString());
}

DravelImpulseInputs::Walk DravelImpulseInputs::controlHead(const ImpulseHead &head)
{
    MeterLink &link = ctx_.link();
    link.meterNumber = quint32(head.number);
    link.settings = head.link;
    // readHeads keeps the adapter number outside head.link, so it must be set after the assignment
    // above, which replaces the whole structure.
    link.settings.adapterNumber = head.adapter;
    bool ready = false;
    if (setUpLink(head, &ready) == Walk::End)
        return Walk::End;
    if (!ready)
        return Walk::Next;

    const bool unit = head.isComputingUnit();
    ctx_.log().logLine(QString());
    ctx_.log().logLine((unit ? QStringLiteral("Контроль импульсных входов ВУ")
                             : QStringLiteral("Контроль импульсных входов ИБ"))
                       + QString::number(head.input()) + QLatin1Char(':'));
    // The two kinds of head take different commands, and the expected answer length below must be
    // chosen by the same test.
    if (unit)
        link.makeRequest(protocol::CMD_CONTROL, ControlMode, InputsMode);
    else
        link.makeRequest(protocol::CMD_READ_BLOCK, 0, quint8(head.input()), IbFlagsSelector);
    const int answerLength = unit ? ShortAnswer : LongAnswer;
    int value = NoAnswerValue;
    {
        const MeterLink::CancellableWaits cancellable(link);
        for (int attempt = 0; attempt < session_.RetryCount; ++attempt) {
            // A stop leaves without writing, so the head keeps its earlier value instead of being
            // marked as silent.
            if (!ctx_.pollingEnabled())
                return Walk::End;
            const int r = exchangeRequest(link, answerLength);
            if (r == protocol::ExchangeCancelled)
                return Walk::End;
            if (r == protocol::ExchangeOk) {
                const quint8 *a = answerOf(link);
                // A computing unit gives two bits at once: 0x06 in byte 8 yields 2. A measuring
                // block gives one bit: 0x30 in byte 35 yields 1.
                value = unit ? (a[8] & 3) : ((a[35] & InputBit28) ? 1 : 0);
                break;
            }
        }
    }
    // If no attempt succeeded, the value is still NoAnswerValue and is stored as such.
    writeValue(head.code, value);
    // Counterpart of setExchangeMode(ctx_, 1) in setUpLink, which is called only for heads without
    // a COM port.
    if (link.settings.comPort == 0)
        setExchangeMode(ctx_, 0);
    return Walk::Next;
}

DravelImpulseInputs::Walk DravelImpulseInputs::setUpLink(const ImpulseHead &head, bool *ready)
{
    MeterLink &link = ctx_.link();
    ModemDialogue &modem = link.modem();
    *ready = false;
    if (head.link.comPort != 0) {
        if (link.openComPort(9600) != 0) {
            if (!ctx_.pollingEnabled())
                return Walk::End;   // the stop ended the modem's initialisation: the head was not asked
            // A line that cannot be opened answers nothing, as a silent head.
            writeValue(head.code, NoAnswerValue);
            return Walk::Next;
        }
        // Modem type 0 means the port is used without a call, so a call still open is ended first.
        // Otherwise the call to this head's number is kept or made, and a failure ends the pass.
        if (head.link.modemType == 0)
            modem.hangUpIfCalling();
        else if (!modem.keepCallTo(head.Telephon, head.link.modemType))
            return Walk::End;
        *ready = true;
        return Walk::Next;
    }
    modem.hangUpIfCalling();
    link.setUpNetworkPeer(head.link, ctx_.flags().LinkReported);
    *ready = setExchangeMode(ctx_, 1) == 0;
    return Walk::Next;
}

void DravelImpulseInputs::writeValue(int code, int value)
{
    // A value that cannot be written is never reported as written: the write fails
    // and is logged by the database writes.
    DatabaseWrite write = [statements = statements_, code, value](QSqlDatabase &db, QString *error) {
        // The key is fixed, so all heads share one prepared statement and only the two bound
        // values differ.
        QSqlQuery *q = statements->prepared(db, QByteArrayLiteral("value"), [] {
            return QStringLiteral("UPDATE \"Список_ИБ\" SET \"Значение\" = ? WHERE \"Код\" = ?");
        });
        if (!q) {
            *error = db.lastError().text();
            return false;
        }
        q->bindValue(0, value);
        q->bindValue(1, code);
        if (q->exec())
            return true;
        *error = q->lastError().text();
        return false;
    };
    // The write is keyed by the head's code. Its outcome is not looked at here, so a failed write
    // does not stop the pass.
    ctx_.writeToDatabase(QStringLiteral("impulse head %1").arg(code), std::move(write), nullptr);
}

} // namespace exchange::dravel
