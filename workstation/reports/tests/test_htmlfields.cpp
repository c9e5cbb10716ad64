// The per-meter extra-fields file and the checksum helpers.
#include "platform/codepage.h"
#include "workstation/reports/htmlfields.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace reports {
namespace {

// Keys 1 to `keys` get empty strings, then the type goes under 13 and the serial under 14. Those
// two are set whatever `keys` is, so a header cut to 14 keys still carries both.
QMap<int, QString> headerOf(const QString &type, const QString &serial, int keys = 20)
{
    QMap<int, QString> h;
    for (int k = 1; k <= keys; ++k)
        h[k] = QString();
    h[13] = type;
    h[14] = serial;
    return h;
}

// Makes the parent folder first and replaces whatever an earlier call wrote. The file is closed on
// return, so the caller reads complete bytes. A failed ASSERT leaves only this helper; the calling
// test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(HtmlFieldsFile, NameFromTypeAndSerial)
{
    const QString root = QStringLiteral("/inst");
    EXPECT_EQ(HtmlFieldsFile(root, headerOf("КМ-5", "1234")), QStringLiteral("/inst/Config/Html/КМ-5№1234.vlx"));
    EXPECT_EQ(HtmlFieldsFile(root, headerOf("", "")), QStringLiteral("/inst/Config/Html/Unknown.vlx"));
    EXPECT_EQ(HtmlFieldsFile(root, headerOf("", "77")), QStringLiteral("/inst/Config/Html/№77.vlx"));
    // Type and serial are both present here and only keys 15 to 20 are missing, yet the name is
    // Unknown: a header that stops at key 14 gives no name.
    EXPECT_EQ(HtmlFieldsFile(root, headerOf("КМ-5", "1234", 14)), QStringLiteral("/inst/Config/Html/Unknown.vlx"));
    // A type holding a separator stays one name inside Config/Html.
    EXPECT_EQ(HtmlFieldsFile(root, headerOf("../x", "1/2")), QStringLiteral("/inst/Config/Html/.._x№1_2.vlx"));
}

TEST(HtmlFieldsFile, SavedLinesAreReadBack)
{
    QTemporaryDir dir;
    // The fresh temporary folder has no Config/Html, so the save has to make both levels before it
    // can write.
    const QString path = HtmlFieldsFile(dir.path(), headerOf("КМ-5", "1234"));
    const HtmlFields fields{"Потребитель 1", "ЦТП 2", "22-33", "ул. Мира 5", "Иванов"};
    ASSERT_TRUE(SaveHtmlConfig(path, fields));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared as raw cp1251 bytes: the signature line, then the five fields in the order of the
    // initializer above, every line ended by CR LF, the last one too.
    EXPECT_EQ(f.readAll(), codepage::toCp1251("cfgHtml\r\nПотребитель 1\r\nЦТП 2\r\n22-33\r\nул. Мира 5\r\nИванов\r\n"));
    HtmlFields back;
    ASSERT_TRUE(LoadHtmlConfig(path, back));
    EXPECT_EQ(back.consumer, fields.consumer);
    EXPECT_EQ(back.abonent, fields.abonent);
    EXPECT_EQ(back.phone, fields.phone);
    EXPECT_EQ(back.address, fields.address);
    EXPECT_EQ(back.responsible, fields.responsible);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);   // no temporary left
}

TEST(HtmlFieldsFile, LoadingCases)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config/Html/x.vlx");
    struct Case {
        const char *text;
        HtmlFields expected;
    };
    const Case cases[] = {
        {"cfgHtml\r\nA\r\nB\r\n", {"A", "B", "", "", ""}},                       // three lines
        {"cfgHTML\r\nA\r\nB\r\nC\r\nD\r\nE\r\n", {"", "", "", "", ""}},          // wrong signature
        {"cfgHtml\nA\nB\nC\nD\nE\nextra\n", {"A", "B", "C", "D", "E"}},          // LF ends, extra line ignored
        {"", {"", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        writeBytes(path, c.text);
        // A new object for each case, so that fields read from the previous text cannot pass for
        // the result of this one.
        HtmlFields f;
        // Loading returns true for the wrong signature and for the empty file as well, so true
        // does not mean that fields were read; the fields are then empty.
        ASSERT_TRUE(LoadHtmlConfig(path, f));
        EXPECT_EQ(f.consumer, c.expected.consumer) << c.text;
        EXPECT_EQ(f.abonent, c.expected.abonent) << c.text;
        EXPECT_EQ(f.phone, c.expected.phone) << c.text;
        EXPECT_EQ(f.address, c.expected.address) << c.text;
        EXPECT_EQ(f.responsible, c.expected.responsible) << c.text;
    }
    HtmlFields none;
    EXPECT_TRUE(LoadHtmlConfig(dir.filePath("absent.vlx"), none));
    EXPECT_TRUE(none.consumer.isEmpty());
}

TEST(HtmlFieldsFile, SaveFailsWhenTheFolderCannotBeMade)
{
    QTemporaryDir dir;
    // A plain file named Config stands where the folder would go, so making Config/Html fails
    // whatever rights the test runs with.
    writeBytes(dir.filePath("Config"), "a file where the folder should be");
    EXPECT_FALSE(SaveHtmlConfig(dir.filePath("Config/Html/x.vlx"), HtmlFields{}));
}

TEST(HtmlFieldsFile, AcceptedFieldsGoIntoTheirHeaderKeys)
{
    QMap<int, QString> h = headerOf("КМ-5", "1");
    // The order of the fields is not the order of the keys: the phone comes third but goes under
    // 11, while the address comes fourth and goes under 9.
    applyHtmlFields({"c", "a", "p", "d", "r"}, h);
    EXPECT_EQ(h[6], "c");
    EXPECT_EQ(h[7], "a");
    EXPECT_EQ(h[9], "d");
    EXPECT_EQ(h[11], "p");
    EXPECT_EQ(h[12], "r");
    EXPECT_EQ(h[13], "КМ-5");
}

TEST(HtmlChecksum, Md5OfKnownTexts)
{
    EXPECT_EQ(Md5HexOf(""), "d41d8cd98f00b204e9800998ecf8427e");                 // RFC 1321 suite
    EXPECT_EQ(Md5HexOf("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5HexOf("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5HexOf("n42"), "007933bd04a53412538ebcd78963f312");   // a first byte 0 keeps its "00"
    // cp1251 bytes, not UTF-8: "г" is the single byte 0xE3.
    EXPECT_EQ(Md5HexOf("г"), "69b7a7308ee1b065aa308e63c44ae0f3");
}

TEST(HtmlChecksum, SaltFromSettingsOnlyWhenTwentyCharacters)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("veltrano.INI");
    // The settings file does not exist yet. Later each write replaces it and the salt is asked for
    // again at the same path, so a value kept from an earlier call would fail. Lengths 5 and 21
    // both fall back to the built-in salt.
    EXPECT_EQ(htmlSalt(ini), builtInHtmlSalt());
    EXPECT_EQ(builtInHtmlSalt().size(), 20);
    writeBytes(ini, "[Report]\r\nHtmlSalt=ABCDEFGHIJ0123456789\r\n");
    EXPECT_EQ(htmlSalt(ini), "ABCDEFGHIJ0123456789");
    writeBytes(ini, "[Report]\r\nHtmlSalt=short\r\n");
    EXPECT_EQ(htmlSalt(ini), builtInHtmlSalt());
    writeBytes(ini, "[Report]\r\nHtmlSalt=ABCDEFGHIJ0123456789X\r\n");
    EXPECT_EQ(htmlSalt(ini), builtInHtmlSalt());
}

} // namespace
} // namespace reports
