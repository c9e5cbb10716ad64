/*
 * Checks IniFile mostly by its effect on disk: a test puts raw bytes into a file in its own
 * temporary folder, lets IniFile parse them, then compares what the readers return or the exact
 * bytes left after save(). Changes made through the write calls reach the file by way of save(),
 * and reload() replaces what is held in memory with the file's present content, so the order of
 * these calls matters. Comparing bytes rather than parsed values is what pins line endings, key
 * spelling, spacing and the 1251 encoding. The last test goes through rewriteIniFile, which reads,
 * changes and saves in one call.
 */
#include "platform/inifile.h"
#include "platform/testing/filerights.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees a file left by another.
class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("veltrano.INI")) const
    {
        return dir.filePath(name);
    }

    // Replaces the whole file, since WriteOnly truncates it. The QFile closes on return, so the
    // bytes are on disk before an IniFile reads them. ASSERT_TRUE needs a void function, hence no
    // result.
    void writeRaw(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives "<missing>" rather than empty bytes, so a failed
    // comparison tells an absent file from an empty one.
    QByteArray readRaw() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Deletes the folder and its content when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(IniFileTest, MissingFileIsAnEmptyProfileAndSaveCreatesIt)
{
    IniFile ini(path());
    EXPECT_TRUE(ini.reload());
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.readString("Names", "Dis", "Program\\Divivororur.exe"), "Program\\Divivororur.exe");
    EXPECT_EQ(ini.readInteger("Obmen", "PERIOD", 60), 60);
    EXPECT_TRUE(ini.readBool("Obmen", "F_arhiv", true));
    EXPECT_DOUBLE_EQ(ini.readFloat("Form", "Pt1min0", 100.0), 100.0);

    // The value equals the default asked for above, yet it must still be stored: writing does not
    // skip defaults. The first section of a new file gets no blank line before it.
    ini.writeInteger("Obmen", "PERIOD", 60);
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    EXPECT_EQ(readRaw(), QByteArray("[Obmen]\r\nPERIOD=60\r\n"));
}

TEST_F(IniFileTest, IntegersFollowTheProfileRules)
{
    struct Case { const char *text; int expected; };
    // The default passed below is 7, so an expected 7 means the text was refused. The whole text
    // must be a number: "12abc" gives 7, not 12. Hexadecimal covers all 32 bits, so 0xFFFFFFFF
    // wraps to -1, while the decimal 99999999999 overflows and is refused. The smallest int is
    // spelt -2147483647 - 1 because 2147483648 does not fit an int.
    const Case cases[] = {
        {"42", 42}, {"  42  ", 42}, {"-5", -5}, {"+3", 3},
        {"0x1F", 31}, {"0X1f", 31}, {"0xC0C0C0", 0xC0C0C0}, {"$10", 16}, {"0xFFFFFFFF", -1},
        {"abc", 7}, {"12abc", 7}, {"1.5", 7}, {"", 7}, {"0x", 7}, {"1 2", 7},
        {"99999999999", 7}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    QByteArray file = "[Test]\r\n";
    // The key is built from the case's index, k0 for "42", k1 for "  42  ", and the reading loop
    // below rebuilds the same names.
    for (int i = 0; i < int(sizeof cases / sizeof cases[0]); ++i)
        file += "k" + QByteArray::number(i) + "=" + cases[i].text + "\r\n";
    writeRaw(file);

    IniFile ini(path());
    for (int i = 0; i < int(sizeof cases / sizeof cases[0]); ++i)
        EXPECT_EQ(ini.readInteger("Test", QString("k%1").arg(i), 7), cases[i].expected) << cases[i].text;
}

TEST_F(IniFileTest, BooleansReadAsNonZeroAndAreWrittenAsDigits)
{
    writeRaw("[Buttons]\r\nOTKL=0\r\nDetals=1\r\nTSist=2\r\nShow=-1\r\nGrpShow=yes\r\nSizeFull=0x0\r\n");
    IniFile ini(path());
    // For the numeric values the default is the opposite of the expected answer, so a reader that
    // merely returned its default would fail.
    EXPECT_FALSE(ini.readBool("Buttons", "OTKL", true));
    EXPECT_TRUE(ini.readBool("Buttons", "Detals", false));
    EXPECT_TRUE(ini.readBool("Buttons", "TSist", false));
    EXPECT_TRUE(ini.readBool("Buttons", "Show", false));
    EXPECT_TRUE(ini.readBool("Buttons", "GrpShow", true));   // not a number: the default
    EXPECT_FALSE(ini.readBool("Buttons", "GrpShow", false));
    EXPECT_FALSE(ini.readBool("Buttons", "SizeFull", true));

    ini.writeBool("Buttons", "OTKL", true);
    ini.writeBool("Buttons", "Detals", false);
    ASSERT_TRUE(ini.save());
    // Only the two written keys change. TSist=2 and Show=-1 read as true but are not normalised to
    // 1, because nothing wrote them.
    EXPECT_EQ(readRaw(), QByteArray("[Buttons]\r\nOTKL=1\r\nDetals=0\r\nTSist=2\r\nShow=-1\r\n"
                                    "GrpShow=yes\r\nSizeFull=0x0\r\n"));
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase)
{
    writeRaw("[OBMEN]\r\nPeriod=30\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("obmen", "PERIOD", 60), 30);
    EXPECT_TRUE(ini.sectionExists("Obmen"));
    EXPECT_TRUE(ini.valueExists("oBmEn", "period"));

    ini.writeInteger("Obmen", "PERIOD", 45);
    ASSERT_TRUE(ini.save());
    // The existing line is updated in place and keeps the file's spelling.
    EXPECT_EQ(readRaw(), QByteArray("[OBMEN]\r\nPeriod=45\r\n"));
}

TEST_F(IniFileTest, UnknownLinesSurviveARewriteInPlace)
{
    // Line endings are mixed on purpose: save() writes CRLF throughout, even for lines it
    // otherwise leaves alone.
    writeRaw("; settings of the workstation\n"
             "[Obmen]\r\n"
             "PERIOD = 60\r\n"
             "Foreign=kept as is \r\n"
             "\r\n"
             "; next section\r\n"
             "[Names]\n"
             "Dis=Program\\Divivororur.exe\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("Obmen", "PERIOD", 0), 60);
    EXPECT_EQ(ini.readString("Obmen", "Foreign"), "kept as is");

    // Rewriting a key drops the blanks around its equals sign, so "PERIOD = 60" becomes
    // "PERIOD=30", while the untouched Foreign line keeps its trailing blank.
    ini.writeInteger("obmen", "period", 30);
    // A new key goes after the last key of its section, ahead of the blank line and the comment
    // that lead to [Names]. A new section goes to the end of the file with a blank line before it.
    ini.writeBool("Obmen", "F_new", true);
    ini.writeString("VIS", "login", "operator");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readRaw(), QByteArray("; settings of the workstation\r\n"
                                    "[Obmen]\r\n"
                                    "PERIOD=30\r\n"
                                    "Foreign=kept as is \r\n"
                                    "F_new=1\r\n"
                                    "\r\n"
                                    "; next section\r\n"
                                    "[Names]\r\n"
                                    "Dis=Program\\Divivororur.exe\r\n"
                                    "\r\n"
                                    "[VIS]\r\n"
                                    "login=operator\r\n"));
    // Read from the same object after save(): names come in file order and in the file's spelling,
    // whatever case the write calls used.
    EXPECT_EQ(ini.sections(), QStringList({"Obmen", "Names", "VIS"}));
    EXPECT_EQ(ini.keys("OBMEN"), QStringList({"PERIOD", "Foreign", "F_new"}));
}

TEST_F(IniFileTest, CyrillicIsWrittenAndReadAs1251)
{
    {
        IniFile ini(path());
        ini.writeString(QStringLiteral("Сеть"), QStringLiteral("Ключ"), QStringLiteral("Значение"));
        ASSERT_TRUE(ini.save());
    }
    // One byte per letter: the four letters of the section name take four bytes, where UTF-8 would
    // need eight.
    EXPECT_EQ(readRaw(), QByteArray("[\xD1\xE5\xF2\xFC]\r\n"
                                    "\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"));
    IniFile again(path());
    // Case is ignored for Cyrillic names too.
    EXPECT_EQ(again.readString(QStringLiteral("СЕТЬ"), QStringLiteral("ключ")), QStringLiteral("Значение"));
}

// An editor that saves the file in UTF-8 puts a byte-order mark before its first
// section: the mark is skipped and the text read as UTF-8, the file written back in 1251.
// Without the mark the text is 1251 whatever it looks like.
TEST_F(IniFileTest, AFileWithAByteOrderMarkKeepsItsFirstSection)
{
    // In the second case the bytes after the mark are not valid UTF-8 (\xCA must be followed by a
    // continuation byte and \xE0 is not one), so the text has to fall back to 1251 despite the
    // mark.
    const struct {
        const char *name;
        QByteArray bytes;
        QString map;
    } cases[] = {
        {"UTF-8 with the mark", QByteArray("\xEF\xBB\xBF[Names]\r\nMap=") + QStringLiteral("Карта.dvp").toUtf8() + "\r\n",
         QStringLiteral("Карта.dvp")},
        {"1251 after the mark", QByteArray("\xEF\xBB\xBF[Names]\r\nMap=\xCA\xE0\xF0\xF2\xE0.dvp\r\n"),
         QStringLiteral("Карта.dvp")},
        {"1251", QByteArray("[Names]\r\nMap=\xCA\xE0\xF0\xF2\xE0.dvp\r\n"), QStringLiteral("Карта.dvp")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(c.bytes);
        IniFile ini(path());
        EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Names")});
        EXPECT_EQ(ini.readString(QStringLiteral("Names"), QStringLiteral("Map")), c.map);
        ini.writeInteger(QStringLiteral("Obmen"), QStringLiteral("PERIOD"), 10);
        ASSERT_TRUE(ini.save());
        // All three inputs must end in the same bytes: no mark, and the name in 1251, one byte per
        // letter.
        EXPECT_EQ(readRaw(), QByteArray("[Names]\r\nMap=\xCA\xE0\xF0\xF2\xE0.dvp\r\n\r\n[Obmen]\r\nPERIOD=10\r\n"));
    }
}

// A section given twice: the first is read (and written), the second's keys are not;
// the programs can say so, naming the sections.
TEST_F(IniFileTest, ARepeatedSectionIsNamedAndOnlyItsFirstIsRead)
{
    writeRaw("[ComPorts]\r\nCOM1=/dev/pts/1\r\n[Obmen]\r\nPERIOD=10\r\n[comports]\r\nCOM3=/dev/ttyUSB0\r\n");
    IniFile ini(path());
    // [comports] counts as a repeat of [ComPorts], and the name is reported as the first one
    // spells it.
    EXPECT_EQ(ini.repeatedSections(), QStringList{QStringLiteral("ComPorts")});
    EXPECT_EQ(ini.keys(QStringLiteral("ComPorts")), QStringList{QStringLiteral("COM1")});
    EXPECT_EQ(ini.readString(QStringLiteral("ComPorts"), QStringLiteral("COM3")), QString());
    EXPECT_EQ(repeatedSectionsText(ini),
              QStringLiteral("В файле настроек %1 раздел [ComPorts] повторяется: читается только первый, строки "
                             "следующих не учитываются. Перенесите их в первый раздел [ComPorts].")
                  .arg(path()));
    // A comes three times and B twice, yet each is named once, in order of first appearance.
    // Several names also switch the message to its plural wording.
    writeRaw("[A]\r\n[B]\r\n[a]\r\n[b]\r\n[A]\r\n");
    ini.reload();
    EXPECT_EQ(ini.repeatedSections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(repeatedSectionsText(ini).contains(QStringLiteral("повторяются разделы [A], [B]")));
    writeRaw("[A]\r\n[B]\r\n");
    ini.reload();
    // An empty text means there is nothing to report, and it shows that reload() forgot the
    // repeats found before.
    EXPECT_EQ(repeatedSectionsText(ini), QString());
}

TEST_F(IniFileTest, ValueIsTheTrimmedTextAfterTheFirstEquals)
{
    // The split is at the first equals sign, so Map keeps "a=b.dir" whole. The "=orphan" line has
    // no key name and is absent from keys().
    writeRaw("[Names]\r\n  Map  =  C:\\Map\\a=b.dir  \r\nEmpty=\r\n\tTabbed\t=\tx y\t\r\n=orphan\r\n"
             "Nbsp=a\xA0\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Names", "Map"), "C:\\Map\\a=b.dir");
    // A key that is present but empty gives the empty text, not the default; readInteger and
    // readFloat do fall back to theirs for an empty value.
    EXPECT_EQ(ini.readString("Names", "Empty", "def"), "");
    EXPECT_EQ(ini.readString("Names", "Tabbed"), "x y");
    // QString::trimmed() would also strip U+00A0, so it cannot stand in for the trimming expected
    // here.
    EXPECT_EQ(ini.readString("Names", "Nbsp"), QStringLiteral("a\u00A0")); // only blanks and tabs are trimmed
    EXPECT_EQ(ini.keys("Names"), QStringList({"Map", "Empty", "Tabbed", "Nbsp"}));
}

TEST_F(IniFileTest, KeysOutsideTheirSectionAreNotFound)
{
    writeRaw("Stray=1\r\n[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("A", "y", -1), -1);
    EXPECT_EQ(ini.readInteger("B", "x", -1), -1);
    // A line ahead of the first header belongs to no section, and an empty section name does not
    // reach it either.
    EXPECT_EQ(ini.readInteger("", "Stray", -1), -1);
    EXPECT_EQ(ini.readInteger("B", "y", -1), 2);
}

TEST_F(IniFileTest, FloatsReadBothSeparatorsAndWriteTheRuntimeText)
{
    // One comma or one point is a decimal separator. "1,2,3" and the empty value are not numbers,
    // so the defaults 40 and 30 come back.
    writeRaw("[Form]\r\nPt1min0=12,5\r\nPt1min1=12.5\r\nPt1min2=1,2,3\r\nPt1min3=\r\n");
    IniFile ini(path());
    EXPECT_DOUBLE_EQ(ini.readFloat("Form", "Pt1min0", 0), 12.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("Form", "Pt1min1", 0), 12.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("Form", "Pt1min2", 40), 40);
    EXPECT_DOUBLE_EQ(ini.readFloat("Form", "Pt1min3", 30), 30);

    const double awkward = 0.1 + 0.2; // needs 17 digits to read back the same
    ini.writeFloat("Form", "Pt1min0", 40.5);
    ini.writeFloat("Form", "Pt1min1", 100);
    ini.writeFloat("Form", "Pt1min2", awkward);
    ini.writeFloat("Form", "Pt1min3", double(33.3f));
    ASSERT_TRUE(ini.save());
    IniFile again(path());
    // Written text uses the comma, and a whole number gets no decimals.
    EXPECT_EQ(again.readString("Form", "Pt1min0"), "40,5");
    EXPECT_EQ(again.readString("Form", "Pt1min1"), "100");
    // EXPECT_EQ demands the identical double; EXPECT_DOUBLE_EQ would let a lost last digit pass.
    EXPECT_EQ(again.readFloat("Form", "Pt1min2", 0), awkward);
    EXPECT_EQ(float(again.readFloat("Form", "Pt1min3", 0)), 33.3f);
}

TEST_F(IniFileTest, LineBreaksInAValueCannotStartNewLines)
{
    IniFile ini(path());
    ini.writeString("VIS", "login", "x\r\n[Names]\r\nDis=evil");
    ASSERT_TRUE(ini.save());
    // A fresh object parses the file itself. Had the breaks been written as given, it would find a
    // [Names] section with a Dis key.
    IniFile again(path());
    EXPECT_FALSE(again.sectionExists("Names"));
    EXPECT_EQ(again.sections(), QStringList({"VIS"}));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    writeRaw("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[C]\r\nw=4\r\n");
    IniFile ini(path());
    ini.eraseSection("b");
    // Names are matched without case here too: "b" removes [B] with its key, and "X" removes x.
    // Deleting a key that does not exist changes nothing.
    ini.deleteKey("A", "X");
    ini.deleteKey("A", "missing");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readRaw(), QByteArray("[A]\r\ny=2\r\n[C]\r\nw=4\r\n"));
}

TEST_F(IniFileTest, ReloadSeesChangesMadeByOthers)
{
    writeRaw("[Obmen]\r\nDBG=3\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("Obmen", "DBG", 0), 3);
    writeRaw("[Obmen]\r\nDBG=0\r\n");
    EXPECT_TRUE(ini.reload());
    // The default 9 differs from both file values, so 0 can only come from the new content.
    EXPECT_EQ(ini.readInteger("Obmen", "DBG", 9), 0);
}

TEST_F(IniFileTest, OwnerOnlySaveIsMode0600AndLeavesNoTemporaryFiles)
{
    writeRaw("[SN]\r\nIdentificator=old\r\n");
    // Starts from a mode readable by others, so 0600 afterwards must come from save(true) and not
    // from the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    IniFile ini(path());
    ini.writeString("SN", "Identificator", "scrambled");
    ASSERT_TRUE(ini.save(true)) << ini.errorString().toStdString();

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // QDir leaves out dot files unless asked, so Hidden is needed to catch a temporary file with
    // such a name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"veltrano.INI"}));
    EXPECT_EQ(readRaw(), QByteArray("[SN]\r\nIdentificator=scrambled\r\n"));
}

TEST_F(IniFileTest, SaveIntoAMissingFolderFailsWithAReason)
{
    // The missing folder is reported by save(), through its result and errorString(); constructing
    // and writing give no sign of it.
    IniFile ini(dir.filePath("no/such/folder/x.INI"));
    ini.writeInteger("A", "b", 1);
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());
}

// The settings writers of every program go through rewriteIniFile: their own keys
// are set, the rest of the file stays, and a file they could not read stays as it is.
TEST_F(IniFileTest, ARewriteKeepsOtherSectionsAndNeverReplacesAFileItCouldNotRead)
{
    const auto setPeriod = [](IniFile &ini) { ini.writeInteger("Obmen", "PERIOD", 30); };
    QString error;
    ASSERT_TRUE(rewriteIniFile(path(), setPeriod, false, &error)) << error.toStdString();
    EXPECT_EQ(readRaw(), QByteArray("[Obmen]\r\nPERIOD=30\r\n"));   // a missing file is made

    const QByteArray full("[ComPorts]\r\nCOM7=/dev/pts/5\r\n[Obmen]\r\nPERIOD=60\r\n");
    writeRaw(full);
    ASSERT_TRUE(rewriteIniFile(path(), setPeriod, false, &error)) << error.toStdString();
    EXPECT_EQ(readRaw(), QByteArray("[ComPorts]\r\nCOM7=/dev/pts/5\r\n[Obmen]\r\nPERIOD=30\r\n"));

    // Puts PERIOD back to 60, so a rewrite that went through would show as 30.
    writeRaw(full);
    bool changed = false;
    {
        // The inner block must end before readRaw() below, which needs the file readable again to
        // compare it.
        filerights::UnreadableFile unreadable(path());
        if (!unreadable.unreadable())
            GTEST_SKIP() << "permission bits do not count here";
        // The flag is set first in the callback, so it shows whether the callback was entered at
        // all: after a failed read it must not be.
        EXPECT_FALSE(rewriteIniFile(path(), [&](IniFile &ini) { changed = true; setPeriod(ini); }, false, &error));
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(readRaw(), full);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Файл настроек ") + path() + QStringLiteral(" не прочитан")))
        << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"veltrano.INI"}));

    // A folder where the file should be is not read either.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.INI"));
    // The path exists but cannot be read as a file, so it must not be taken for a missing one,
    // which would be created.
    EXPECT_FALSE(rewriteIniFile(dir.filePath("folder.INI"), setPeriod, false, &error));
    EXPECT_TRUE(error.contains(dir.filePath("folder.INI"))) << error.toStdString();
}

} // namespace
