/*
 * An append or a drop edits the document through a cursor of its own, wherever the operator's
 * cursor stands, adjusts lines_ and then moves the view to the end. lines_ decides whether a new
 * line needs a block break before it.
 */
#include "platform/widgets/logmemoview.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

LogMemoView::LogMemoView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void LogMemoView::appendLine(const QString &line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (lines_ > 0)
        cursor.insertBlock();
    cursor.insertText(line);
    ++lines_;
    moveCursor(QTextCursor::End);
}

void LogMemoView::dropFirstLine()
{
    if (lines_ == 0)
        return;
    setUpdatesEnabled(false);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // The selection takes the line with its break; a sole line has no next block, so just its text
    // is selected and an empty block stays for the next append.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    --lines_;
    moveCursor(QTextCursor::End);
    setUpdatesEnabled(true);
}

void LogMemoView::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const QString &line : lines) {
        if (lines_ > 0)
            cursor.insertBlock();
        cursor.insertText(line);
        ++lines_;
    }
    cursor.endEditBlock();
    moveCursor(QTextCursor::End);
}

void LogMemoView::dropFirstLines(int count)
{
    count = std::min(count, lines_);
    if (count <= 0)
        return;
    if (count == lines_) {
        clearLines();
        return;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // count is below lines_ here, so a block to stop at remains: dropping 3 of 5 selects up to the
    // start of the fourth line.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    cursor.removeSelectedText();
    lines_ -= count;
    moveCursor(QTextCursor::End);
}

void LogMemoView::clearLines()
{
    clear();
    lines_ = 0;
}
