#pragma once
// controlImpulseInputs: asks every watched impulse-input head of "Список_ИБ" for its input
// state and writes it into the head's `Значение`: a computing unit (ВУ) head gives the
// state of its two inputs (0..3), a measuring block (ИБ) head 1 or 0, and a head that
// does not answer -1. The polling cycle runs it before each row it polls.
#include "exchange/dravel/dravelsession.h"
#include "exchange/dravel/statementcache.h"
#include "exchange/engine/exchangecontext.h"

#include <QString>
#include <QVector>
#include <memory>

namespace exchange::dravel {

// One row of "Список_ИБ" as the control reads it.
struct ImpulseHead {
    int code = 0;              // Код
    int control = 0;           // Контроль
    bool hasNumber = false;    // Number is not empty
    qint32 number = 0;
    qint32 headAddress = 0;    // Номер_головы
    qint32 index = 0;          // Индекс
    qint32 adapter = 0;        // Ду: the network adapter's number
    LinkSettings link;         // ComPort, Protocol, Modem, IPadr, TcpPort, IpProtocol
    QString Telephon;

    // Any of bits 0x0F000000 in the head address marks a computing unit.
    bool isComputingUnit() const { return (quint32(headAddress) & 0x0F000000u) != 0; }
    int input() const { return index & 0x0F; }
};

class DravelImpulseInputs : public ImpulseInputControl {
public:
    DravelImpulseInputs(ExchangeContext &ctx, DravelSession &session);

    void controlImpulseInputs() override;

private:
    enum class Walk { Next, End };
    Walk controlHead(const ImpulseHead &head);
    // Port, modem call or network peer for the head. Walk::End when dialling failed;
    // *ready false when the head is to be skipped.
    Walk setUpLink(const ImpulseHead &head, bool *ready);
    // Cheap test before readHeads(): false only when no row has a non-zero Контроль.
    bool anyHeadWatched();
    QVector<ImpulseHead> readHeads();
    void writeValue(int code, int value);

    ExchangeContext &ctx_;
    DravelSession &session_;
    // Shared with the writes kept while the database is held elsewhere.
    std::shared_ptr<StatementCache> statements_ = std::make_shared<StatementCache>();
};

} // namespace exchange::dravel
