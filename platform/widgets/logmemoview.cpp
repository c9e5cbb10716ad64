#include "platform/widgets/logmemoview.h"

#include <QTextBlock>
#include <QTextCursor>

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
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    --lines_;
    moveCursor(QTextCursor::End);
    setUpdatesEnabled(true);
}

void LogMemoView::clearLines()
{
    clear();
    lines_ = 0;
}
