// The display drawn on an offscreen text edit: which characters are red, which one is
// underlined, case by case.
#include "console/app/aboutbox.h"
#include "console/app/displayview.h"
#include "console/core/displayreply.h"

#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace console;

namespace {

// Per character of line `line` (0 or 1): 'r' red, 'u' underlined, '.' plain black.
QString marks(QTextEdit &edit, int line)
{
    QString out;
    const QTextBlock block = edit.document()->findBlockByNumber(line);
    // A fragment is a run of characters that share one format, so one look at the format marks its
    // full length.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat fmt = f.charFormat();
        QChar mark = QLatin1Char('.');
        // Red wins over the underline, and whatever is neither must be black, so a stray colour
        // fails the test here instead of passing as '.'.
        if (fmt.foreground().color() == QColor(Qt::red))
            mark = QLatin1Char('r');
        else if (fmt.fontUnderline())
            mark = QLatin1Char('u');
        else
            EXPECT_EQ(fmt.foreground().color(), QColor(Qt::black));
        out += QString(f.length(), mark);
    }
    return out;
}

} // namespace

TEST(ShowDisplay, FieldCursorAndPlainCases)
{
    struct Case {
        const char *what;
        int mode, cursor, fieldStart, fieldLength, secondLine;
        const char *line1Marks, *line2Marks;
    };
    // Position n of a mark string stands for character n of the line: start 2 and length 4 put 'r'
    // at 2 to 5.
    const Case cases[] = {
        {"field 2-5 of line 2 in red", 0, 0, 2, 4, 1, "..........", "..rrrr...."},
        {"field 0-2 of line 1 in red", 0, 0, 0, 3, 0, "rrr.......", ".........."},
        {"mode 0, field length 0: plain, no cursor", 0, 3, 0, 0, 0, "..........", ".........."},
        {"cursor 6 of line 2 underlined", 2, 6, 0, 0, 1, "..........", "......u..."},
        {"cursor 9 of line 1 underlined", 2, 9, 0, 0, 0, ".........u", ".........."},
        {"mode 2 with a field length: plain", 2, 4, 0, 2, 0, "..........", ".........."},
        {"other mode: plain", 1, 4, 2, 2, 0, "..........", ".........."},
        {"cursor past the line's end: nothing underlined", 2, 15, 0, 0, 0, "..........", ".........."},
    };
    // One edit serves all the cases, so a colour or underline left over from the case before would
    // show in the next.
    QTextEdit edit;
    for (const Case &c : cases) {
        DisplayLines d;
        d.line1 = QStringLiteral("ABCDEFGHIJ");
        d.line2 = QStringLiteral("abcdefghij");
        d.mode = c.mode;
        d.cursor = c.cursor;
        d.fieldStart = c.fieldStart;
        d.fieldLength = c.fieldLength;
        d.secondLine = c.secondLine;
        ShowDisplay(&edit, d);
        // Writing a line in three pieces must neither drop nor repeat a character; the newline
        // here is the break between the two blocks.
        EXPECT_EQ(edit.toPlainText(), QStringLiteral("ABCDEFGHIJ\nabcdefghij")) << c.what;
        EXPECT_EQ(marks(edit, 0), QString::fromLatin1(c.line1Marks)) << c.what;
        EXPECT_EQ(marks(edit, 1), QString::fromLatin1(c.line2Marks)) << c.what;
    }
}

TEST(ShowDisplay, DisplayLettersFromCodePage866)
{
    QTextEdit edit;
    DisplayLines d;
    // In code page 866, 8F is "П", E5 is "х" and F0 would be "Ё", so these bytes tell a converted
    // letter from one passed through.
    d.line1 = displayText(QByteArray("\x8F\xE5\xF0\xF1", 4));
    ShowDisplay(&edit, d);
    EXPECT_EQ(edit.toPlainText().left(2), QStringLiteral("Пх"));
    EXPECT_EQ(d.line1.at(2), QChar(0x0440));   // F0 stays F0: "р" in code page 1251
}

TEST(AboutBox, VersionText)
{
    // A fourth part of the version goes behind "#", with 0 in its place when there are three
    // parts; an empty version gives a message of its own.
    EXPECT_EQ(ConsoleAboutBox::versionText(QStringLiteral("3.0.0")), QStringLiteral("Версия 3.0.0 компановка #0"));
    EXPECT_EQ(ConsoleAboutBox::versionText(QStringLiteral("3.1.2.45")), QStringLiteral("Версия 3.1.2 компановка #45"));
    EXPECT_EQ(ConsoleAboutBox::versionText(QString()), QStringLiteral("Нет информации о версии"));
}
