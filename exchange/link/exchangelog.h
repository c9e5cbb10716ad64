#pragma once
// Where the exchange code writes its log lines and debug trace. The program's window
// implements it with the log memo and the trace file; tests use MemoryExchangeLog.
//
// Debug trace: `DebugBits` bit 0 sends trace lines to the memo, bit 1 to the trace
// file (each file line carries its own "\n"). With DebugBits 0 nothing is traced.
#include <QByteArray>
#include <QString>

#include <functional>
#include <QStringList>

namespace exchange {

class ExchangeLog {
public:
    virtual ~ExchangeLog() = default;

    // One line appended to the log memo.
    virtual void logLine(const QString &text) = 0;
    // Text appended to the trace file as it is (the caller supplies "\n");
    // dropped when no trace file is open.
    virtual void writeLog(const QString &text) = 0;

    int DebugBits = 0;

    bool tracing() const { return DebugBits != 0; }
    bool traceToMemo() const { return (DebugBits & 1) != 0; }
    bool traceToFile() const { return (DebugBits & 2) != 0; }

    // A line lost or back: to the memo, and with its date and time to the trace file
    // whatever the debug bits, so the file still tells when the link failed after
    // the memo's older lines are gone.
    void linkEvent(const QString &text);
    // A trace text: to the memo with bit 0, to the file (+ "\n") with bit 1.
    void traceText(const QString &text);
    // A byte trace line: prefix, then each byte as two upper-case hex digits and a blank.
    void trace(const QString &prefix, const QByteArray &bytes);
    void trace(const QString &prefix, const quint8 *bytes, int count);

    // "0A 1B " form used by the byte trace lines.
    static QString hexBytes(const quint8 *bytes, int count);
};

// Keeps everything in memory, for tests and tools.
class MemoryExchangeLog : public ExchangeLog {
public:
    void logLine(const QString &text) override
    {
        memo.append(text);
        if (onLine)
            onLine(text);
    }
    void writeLog(const QString &text) override { file.append(text); }
    QStringList memo;
    QString file;
    // Run on every line logged, as it is logged (a test acts at a point of a dialogue).
    std::function<void(const QString &)> onLine;
    bool memoContains(const QString &part) const;
    void clear() { memo.clear(); file.clear(); }
};

} // namespace exchange
