/*
 * Redraws both display lines from scratch and gives at most one stretch of the line chosen by
 * `secondLine` its own format: red for a field in mode 0, an underline for one character in mode
 * 2. Other combinations come out plain.
 */
#include "console/app/displayview.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace console {

namespace {

QTextCharFormat plain()
{
    QTextCharFormat f;
    f.setForeground(Qt::black);
    f.setFontUnderline(false);
    return f;
}

// A line as three pieces: before `from`, `count` characters in `marked`, the rest plain.
void writeMarked(QTextCursor &c, const QString &line, int from, int count, const QTextCharFormat &marked)
{
    // The clamps make the three pieces add up to the whole line: a cursor at 15 on ten characters
    // gives start 10 and count 0, so nothing is marked and no text is lost.
    const int start = std::clamp(from, 0, int(line.size()));
    const int n = std::clamp(count, 0, int(line.size()) - start);
    c.insertText(line.left(start), plain());
    c.insertText(line.mid(start, n), marked);
    c.insertText(line.mid(start + n), plain());
}

} // namespace

void ShowDisplay(QTextEdit *display, const DisplayLines &d)
{
    display->clear();
    QTextCursor c(display->document());
    const bool field = d.mode == 0 && d.fieldLength > 0;
    const bool cursor = d.mode == 2 && d.fieldLength == 0;
    const QString lines[2] = {d.line1, d.line2};
    for (int i = 0; i < 2; ++i) {
        // A cleared document already holds one empty block, so a break is needed only before the
        // second line.
        if (i == 1)
            c.insertBlock();
        const bool holds = d.secondLine == i;
        if (field && holds) {
            QTextCharFormat red = plain();
            red.setForeground(Qt::red);
            writeMarked(c, lines[i], d.fieldStart, d.fieldLength, red);
        } else if (cursor && holds) {
            QTextCharFormat underlined = plain();
            underlined.setFontUnderline(true);
            writeMarked(c, lines[i], d.cursor, 1, underlined);
        } else {
            c.insertText(lines[i], plain());
        }
    }
}

} // namespace console
