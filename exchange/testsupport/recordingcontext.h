#pragma once
// An exchange context around one meter link for tests of a family or a service command
// without the engine: it records what is posted to the workstation and the status
// texts, and opens the database connection it is given (none by default).
#include "exchange/engine/exchangecontext.h"
#include "exchange/testsupport/posted.h"

#include <QString>

#include <functional>

namespace testsupport {

class RecordingContext : public exchange::ExchangeContext {
public:
    exchange::MeterLink &link() override { return link_; }
    exchange::ExchangeLog &log() override { return log_; }
    exchange::WorkerState &flags() override { return flags_; }
    QSqlDatabase database() override;
    exchange::WriteOutcome writeToDatabase(const QString &key, exchange::DatabaseWrite write,
                                           QString *error) override
    {
        return writes.write(key, std::move(write), error);
    }
    bool pollingEnabled() const override { return polling ? polling() : true; }
    void postToWorkstation(quint32 msg, qint64 w, qint64 l) override;
    void setStatusText(int panel, const QString &text) override;
    QString statusText(int panel) const override { return status[panel & 3]; }
    QString archiveFolder() const override { return folder; }
    void showWindow() override { ++windowShown; }

    exchange::MemoryExchangeLog &memo() { return log_; }
    QList<Posted> postedOf(quint32 msg) const { return testsupport::postedOf(posted, msg); }

    exchange::MemoryExchangeLog log_;
    exchange::MeterLink link_{log_};
    exchange::WorkerState flags_;
    QString connection;   // "" = no database
    QString folder;
    // Polling on unless a test says otherwise (asked before every try).
    std::function<bool()> polling;
    // Run on every post and status text, as a handler would inside a pumped wait.
    std::function<void(const Posted &)> onPost;
    std::function<void(int panel, const QString &text)> onStatus;
    QList<Posted> posted;
    QString status[4];
    int windowShown = 0;
    exchange::DatabaseWrites writes{[this] { return database(); },
                                    [this](const QString &line) { log_.logLine(line); }};
};

} // namespace testsupport
