#pragma once
// The exchange program's writes to the dispatcher database, made so that another
// program holding the database's write lock never freezes the window: a write waits
// for the lock at most a few milliseconds; when the lock stays, the write is kept and
// made from the event loop once the lock ends. A later write of the same heat system
// replaces one still kept (its rows are newer). The first write that has to wait is
// logged once, with the reason, until the kept writes are made. A write that fails
// (a full disk, a read-only file) is logged in Russian once per polling cycle, and the
// listener hears that the database cannot be written until a write succeeds again.
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

namespace exchange {

// The statements of one write; the transaction around them is DatabaseWrites'.
// False with *error on a refusal: nothing of it is kept.
using DatabaseWrite = std::function<bool(QSqlDatabase &db, QString *error)>;

enum class WriteOutcome { Written, Deferred, Failed };

// The key of what a poll writes for one heat system (`Код_сч`), whatever its family.
QString heatSystemWriteKey(int code);
// The heat system a write key names; 0 for a key of anything else.
int heatSystemOfWriteKey(const QString &key);

// Sets whether heat system `code` answers ("ошибки" of its "Сост_сч" row); its last
// values stay.
bool writeAnswerMark(QSqlDatabase &db, int code, bool noAnswer, QString *error);
inline bool writeNoAnswerMark(QSqlDatabase &db, int code, QString *error)
{
    return writeAnswerMark(db, code, true, error);
}

class DatabaseWrites : public QObject {
    Q_OBJECT
public:
    // Longest a write waits for another program's lock: less than a frame of the window.
    static constexpr int LockWaitMs = 10;
    // How often kept writes are tried again while the lock lasts.
    static constexpr int RetryMs = 250;

    using Database = std::function<QSqlDatabase()>;
    using Logger = std::function<void(const QString &line)>;
    DatabaseWrites(Database database, Logger log, QObject *parent = nullptr);
    ~DatabaseWrites() override;

    // Makes `write` in one transaction now, or keeps it under `key` while another
    // program holds the lock (or earlier writes are still kept, which go first).
    WriteOutcome write(const QString &key, DatabaseWrite write, QString *error = nullptr);

    // Tries the kept writes once more (the program closes); what still cannot be made
    // is dropped with a log line.
    void writeKeptBeforeClose();

    // A new polling cycle: its first failed write is logged again.
    void startCycle() { failureLogged_ = false; }
    // The object list as a cycle found it: the failed writes of heat systems no longer
    // in it are forgotten, as no later write of theirs will come.
    void forgetHeatSystemsNotIn(const QSet<int> &listed);
    // Told when writes start failing (with the text to show) and when one succeeds again.
    using WritableListener = std::function<void(bool writable, const QString &text)>;
    void setWritableListener(WritableListener listener) { writable_ = std::move(listener); }
    bool failing() const { return failing_; }
    // Told, for one key, when its write fails and when a later write of it is made:
    // what the workstation shows of that heat system is not current meanwhile.
    using KeyListener = std::function<void(const QString &key, bool written)>;
    void setKeyListener(KeyListener listener) { keyListener_ = std::move(listener); }

private:
    enum class Attempt { Written, Busy, Failed };
    struct Kept {
        QString key;
        DatabaseWrite write;
    };

    Attempt attempt(const DatabaseWrite &write, QString *error);
    void keep(const QString &key, DatabaseWrite write);
    void writeKept();
    void noteFailed(const QString &key, const QString &error);
    void noteWritten(const QString &key);

    Database database_;
    Logger log_;
    std::deque<Kept> kept_;
    QTimer retry_;
    bool writing_ = false;
    bool lockLogged_ = false;
    bool failureLogged_ = false;
    bool failing_ = false;
    WritableListener writable_;
    KeyListener keyListener_;
    QSet<QString> failedKeys_;   // keys whose last write failed
};

// The line a failed write of poll results is logged with.
QString pollResultsNotWrittenText(const QString &libraryText);

} // namespace exchange
