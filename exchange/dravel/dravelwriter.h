#pragma once
// saveRow: writes what one Dravel poll brought into the heat system's rows of
// "Сост_сч" (values, limits, state flags, integrators, failure mark) and "Счетчики"
// (scheme, channel sources, valve-controller addresses). Only the parts that arrived
// in this poll are written; the others keep their earlier values. A heat system
// without its rows gets them. Everything of one heat system is written in one
// transaction: all or nothing.
#include "exchange/dravel/dravelsession.h"
#include "exchange/dravel/statementcache.h"
#include "exchange/engine/exchangecontext.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace exchange::dravel {

enum SaveMode : int { SavePollData = 0, SaveNoAnswer = 1 };

// A write the database refused: the edit is undone and the running pass is to end
// (the polling pass catches every exception and drops its remaining rows).
class SaveAborted : public std::exception {
public:
    const char *what() const noexcept override { return "Save_DV aborted"; }
};

// Field and value pairs of one row; a null value clears the field. The names are
// the writer's own, kept for the program's life.
using FieldValues = std::vector<std::pair<const QString *, QVariant>>;

// What mode 0 writes, built from the poll data and marks (plain functions, so the
// mapping can be checked without a database).
FieldValues stateFieldsOf(const DravelPollData &d, const AnsweredMarks &m);
FieldValues channelFieldsOf(const DravelPollData &d, const AnsweredMarks &m);
// What mode 1 writes: the failure mark.
FieldValues noAnswerFields();

class DravelWriter {
public:
    DravelWriter(ExchangeContext &ctx, const DravelSession &session);

    // mode SaveNoAnswer marks the heat system (Код_сч `code`) as not answering;
    // SavePollData writes the poll. Throws SaveAborted when the database refuses; while
    // another program holds the database, the write is made once it lets go.
    void saveRow(int code, int mode);

private:
    [[noreturn]] void abort(bool channelsTable);

    ExchangeContext &ctx_;
    const DravelSession &session_;
    // Shared with the writes kept while the database is held elsewhere.
    std::shared_ptr<StatementCache> statements_ = std::make_shared<StatementCache>();
};

} // namespace exchange::dravel
