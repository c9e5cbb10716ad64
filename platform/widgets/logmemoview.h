#pragma once
// A read-only log memo of a program's window: lines are added at the end and the
// oldest are taken from the start, as the program's own length rule says, so the
// memo holds what it shows and nothing more. A text edit keeps every change in its
// undo history, and while it does its text buffer never gives back the room of the
// lines taken out; a log shown for days must keep neither.
#include <QPlainTextEdit>

class LogMemoView : public QPlainTextEdit {
public:
    explicit LogMemoView(QWidget *parent = nullptr);

    // Appends one line (an empty line too) and keeps the view at the end.
    void appendLine(const QString &line);
    // Drops the oldest line; nothing when the memo is empty.
    void dropFirstLine();
    // The same for many lines at once, in one edit of the text.
    void appendLines(const QStringList &lines);
    void dropFirstLines(int count);
    void clearLines();
    int lineCount() const { return lines_; }

private:
    int lines_ = 0;   // an empty memo and a memo of one empty line have one block each
};
