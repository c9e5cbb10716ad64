#pragma once
// The exchange program's log: the memo's text with its length rule, and the trace
// file beside the executable.
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

namespace exchange {

// The log memo's text. After every change, when the text is longer than the limit,
// the first line is dropped (one line per change), so the text stays near the limit.
class LogMemo {
public:
    static constexpr int Limit = 16000;

    // Appends one line; returns true when the first line was dropped afterwards.
    bool append(const QString &line);
    void clear();

    const QStringList &lines() const { return lines_; }
    // Length of the memo's text, each line counted with its CR LF.
    int length() const { return length_; }
    QString text() const;

private:
    QStringList lines_;
    int length_ = 0;
};

// Write_Log's file: opened at start when debug bit 1 is set, open until the window
// closes; a text longer than 511 characters is cut to 511. Text is written in code
// page 1251. Without an open file the text is dropped. A run appends to what earlier
// runs wrote, after a line that tells when it started: the trace of a run that ended
// badly is what tells why, and the program started after it must not wipe it out.
class TraceFile {
public:
    static constexpr int MaxText = 511;

    // Opens the file for appending (made when missing) and writes the start line.
    bool open(const QString &path, const QDateTime &startedAt);
    void write(const QString &text);
    void close();
    bool isOpen() const { return file_.isOpen(); }

private:
    QFile file_;
};

} // namespace exchange
