#pragma once
// The regional export's view of `Сост_сч`: what makes a heat system due (NeedSend,
// FrequenceSend, LastSendDateTime), the fields of its body, and the two send-state
// fields the export writes. Every call reads afresh; values are always bound.
#include "exchange/vis/visjson.h"

#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

namespace exchange::vis {

struct SendState {
    bool found = false;          // the heat system has a `Сост_сч` row
    bool NeedSend = false;
    int FrequenceSend = 0;       // minutes; an empty field is 0
    QString LastSendDateTime;
};

class VisStateTable {
public:
    explicit VisStateTable(QSqlDatabase db) : db_(std::move(db)) {}

    // Each returns false on a database error (lastError() says which).
    bool sendState(int code, SendState *out);
    bool bodyFields(int code, VisFields *out);
    // A successful post: LastSendDateTime := when, LastSendError := false.
    bool markSent(int code, const QString &when);
    // A failed post or an interrupted poll: LastSendError := true.
    bool markFailed(int code);

    QString lastError() const { return error_; }

private:
    bool exec(QSqlQuery &q);

    QSqlDatabase db_;
    QString error_;
};

} // namespace exchange::vis
