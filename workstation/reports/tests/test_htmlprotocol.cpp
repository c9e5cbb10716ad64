// The HTML protocol file, byte for byte against texts written out from the format's
// tables, and read back by a real browser.
#include "platform/codepage.h"
#include "platform/testing/headlessviewer.h"
#include "workstation/reports/htmlfields.h"
#include "workstation/reports/htmlprotocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace reports {
namespace {

// Twenty characters, handed to the writer and also appended to the hash text the test builds, so
// the expected MD5 can be worked out here independently.
const QString kSalt = QStringLiteral("abcdefghij0123456789");

// A full header under keys 1 to 20, with only the scheme, key 17, open to the caller. The
// consumer, key 6, holds an ampersand and angle brackets so that escaping shows in the outputs.
// Keys 8, 10 and 15 are empty on purpose of checking that their elements are still written.
QMap<int, QString> header(const QString &scheme = QStringLiteral("М[2зв]"))
{
    const QStringList v = {QStringLiteral("Март 2015"),   QStringLiteral("Месячная"), QStringLiteral("01.03.2015"),
                           QStringLiteral("03.03.2015"),  QStringLiteral("Отопление"),
                           QStringLiteral("Тепло & Свет <1>"), QStringLiteral("ЦТП 5"), QString(),
                           QStringLiteral("ул. Мира 5"),  QString(), QStringLiteral("22-33-44"),
                           QStringLiteral("Иванов"),      QStringLiteral("КМ-5"), QStringLiteral("1234"), QString(),
                           QStringLiteral("1"),           scheme, QStringLiteral("КМ-5"), QStringLiteral("2.01"),
                           QStringLiteral("M1*(h1-h2)")};
    QMap<int, QString> h;
    // The list counts from 0 and the header from 1: v[12], the type, becomes h[13]. A value added
    // or dropped in the list shifts every key after it.
    for (int k = 1; k <= 20; ++k)
        h[k] = v[k - 1];
    return h;
}

// A day row: column c holds "<c>" + the day letter unless given.
ProtocolRow row(const QString &date, const QString &day, const QMap<int, QString> &cells = {})
{
    ProtocolRow r;
    r[0] = date;
    r[1] = QStringLiteral("00:00");
    for (int c = 2; c < 23; ++c)
        r[c] = QString::number(c) + day;
    // Column 23 carries the record's mark letters; empty means a day without marks.
    r[23] = QString();
    // Given cells are applied after the defaults, so they win, including over the empty column 23.
    for (auto it = cells.begin(); it != cells.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

// Three day records and, last, the row of totals. The second day has dashes in columns 2 and 22
// and the marks "РТ", the third has the marks "ПФ". The totals row has dashes in column 22, which
// come out differently there than in a record.
QList<ProtocolRow> threeDays()
{
    return {row(QStringLiteral("01.03.15"), QStringLiteral("a")),
            row(QStringLiteral("02.03.15"), QStringLiteral("b"),
                {{23, QStringLiteral("РТ")}, {22, QStringLiteral(" ----")}, {2, QStringLiteral(" ----")}}),
            row(QStringLiteral("03.03.15"), QStringLiteral("c"), {{23, QStringLiteral("ПФ")}}),
            row(QStringLiteral("Итого"), QStringLiteral("s"), {{22, QStringLiteral(" ----")}})};
}

// Each value names its own key, so "w5" in an output shows that it came from key 5 of the work
// counters.
QMap<int, QString> numbered(const QString &prefix, int count)
{
    QMap<int, QString> m;
    for (int k = 0; k < count; ++k)
        m[k] = prefix + QString::number(k);
    return m;
}

// A writer with everything set, ready to render or save. It always gets three channels, numbered
// from 0, whatever the protocol type, so the tests can see how many of them a type writes.
HtmlProtocolWriter writer(int type, const QMap<int, QString> &h, const QList<ProtocolRow> &rows)
{
    HtmlProtocolWriter w(kSalt);
    w.SetHeader(h);
    w.SetProtocolType(type);
    w.SetRows(rows);
    w.SetWorkCounters(numbered(QStringLiteral("w"), 7));
    w.SetHeatCounters(numbered(QStringLiteral("q"), 7));
    w.SetTotalsStart(numbered(QStringLiteral("s"), 9));
    w.SetTotalsEnd(numbered(QStringLiteral("e"), 9));
    w.SetChannels({{0, {0.025F, 25}}, {1, {0.011F, 11}}, {2, {1, 1000}}});
    w.AddVendorSoft(QStringLiteral("3.0.7"));
    return w;
}

// The two-argument arg() puts both strings in at one pass, so a percent sign and digit inside the
// content are not expanded again. Nothing is escaped here; callers pass text already in its
// written form.
QString el(const QString &tag, const QString &content)
{
    return QStringLiteral("<%1>%2</%1>").arg(tag, content);
}

// A record element of a parameter with an ERRORS part.
QString par(const QString &tag, const QString &value, const QString &errors = QString())
{
    return el(tag, el(QStringLiteral("VALUE"), value) + el(QStringLiteral("ERRORS"), errors));
}

// Splits at CR LF only. A lone line feed stays inside its line, and a text that ends in CR LF
// gives one more, empty, entry at the end.
QStringList linesOf(const QByteArray &bytes)
{
    return codepage::fromCp1251(bytes).split(QStringLiteral("\r\n"));
}

TEST(HtmlProtocol, ThreeDayHeatingProtocolIsWrittenByteForByte)
{
    HtmlProtocolWriter w = writer(0, header(), threeDays());
    const QByteArray bytes = w.render();

    // The number in each value is the column it comes from. Columns 5, 10, 15 to 18 and 21 have no
    // element in this protocol type. The totals are bare elements without VALUE and ERRORS, and
    // the dashes of column 22 are kept as they are.
    const QString sum = el("Q", "2s") + el("G1", "3s") + el("G2", "4s") + el("dGplus", "6s") + el("dGminus", "7s")
                        + el("V1", "8s") + el("V2", "9s") + el("dVplus", "11s") + el("dVminus", "12s")
                        + el("T1", "13s") + el("T2", "14s") + el("P1", "19s") + el("P2", "20s")
                        + el("Tnar", " ----");
    // One expected record, built from the day letter and the cells that differ between the days.
    // The flow mark g1e is put on both G1 and V1, since the mark of the first flow appears at its
    // mass and its volume.
    auto record = [](const QString &d, const QString &date, const QString &q, const QString &g1e,
                     const QString &t1e, const QString &tnar, const QString &tnare) {
        return QStringLiteral("<RECORD>") + el("Time", el("VALUE", date)) + par("Q", q) + par("G1", "3" + d, g1e)
               + par("G2", "4" + d) + par("dGplus", "6" + d) + par("dGminus", "7" + d) + par("V1", "8" + d, g1e)
               + par("V2", "9" + d) + par("dVplus", "11" + d) + par("dVminus", "12" + d) + par("T1", "13" + d, t1e)
               + par("T2", "14" + d) + par("P1", "19" + d) + par("P2", "20" + d) + par("Tnar", tnar, tnare)
               + QStringLiteral("</RECORD>");
    };
    // Marks inside a record are written as numeric references, while the angle brackets of the
    // consumer's name in the header are written as named ones.
    const QString lt = QStringLiteral("&#60;&#62;");
    // The hashed text is the period, the type, the serial and the sums, joined without the file's
    // indentation and line ends, with the salt last. Any change in the order or spelling of the
    // sum elements changes the hash.
    const QString hashText = QStringLiteral("<DATAFROM>01.03.2015</DATAFROM><DATATO>03.03.2015</DATATO>"
                                            "<TYPE>КМ-5</TYPE><SERIAL>1234</SERIAL><RECORDS_SUM>")
                             + sum + QStringLiteral("</RECORDS_SUM>") + kSalt;
    // Hashed over cp1251 bytes: the type holds Cyrillic letters, and their UTF-8 bytes would give
    // another digest.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(codepage::toCp1251(hashText), QCryptographicHash::Md5).toHex());
    // Keys 0 to 8 map to these tags in order. The third flow's G3 and V3, keys 4 and 7, are
    // written here although this protocol type has no such columns in its records.
    auto total = [](const QString &p) {
        QString t = "<TOTAL>";
        const QStringList tags = {"Time", "Q", "G1", "G2", "G3", "V1", "V2", "V3", "Tnar"};
        for (int k = 0; k < 9; ++k)
            t += el(tags[k], p + QString::number(k));
        return t + "</TOTAL>";
    };
    // The whole file line by line, where RENDERER and PAGE stand for two long lines checked apart.
    // Note two orders: the captions list dGminus before dGplus, while the records and sums write
    // dGplus first. On the second day the dashes of Q become an empty value and those of Tnar
    // become 0,00.
    QStringList expected = {
        "<HTML>", "<HEAD>", "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE9\"/>",
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\" />", "<TITLE></TITLE>", "",
        "<script id=\"AVProtocol\" type=\"application/xml\">", "  <AV_PROTOCOL>", "    <AV_HEADER>",
        "      <TEMPLATENAME>ЦО</TEMPLATENAME>", "      <PROTOCOLMONTH>Март 2015</PROTOCOLMONTH>",
        "      <PROTOCOLTYPE>Месячная</PROTOCOLTYPE>", "      <DATAFROM>01.03.2015</DATAFROM>",
        "      <DATATO>03.03.2015</DATATO>", "      <SYSTEM>Отопление</SYSTEM>",
        "      <CONSUMER>Тепло &amp; Свет &lt;1&gt;</CONSUMER>", "      <ABONENT>ЦТП 5</ABONENT>",
        "      <ABONENT_ID></ABONENT_ID>", "      <ADDRESS>ул. Мира 5</ADDRESS>", "      <ADDRESS_ID></ADDRESS_ID>",
        "      <PHONE>22-33-44</PHONE>", "      <RESPONSIBLE>Иванов</RESPONSIBLE>", "      <TYPE>КМ-5</TYPE>",
        "      <SERIAL>1234</SERIAL>", "      <PRIBOR_ID></PRIBOR_ID>", "      <VIRTUAL>1</VIRTUAL>",
        "      <VNAME>М[2зв]</VNAME>", "      <MODEL>КМ-5</MODEL>", "      <SWVER>2.01</SWVER>",
        "      <QFORMULA>M1*(h1-h2)</QFORMULA>", "      <CHANNELS>",
        "        <CHANNEL><CHANNUMBER></CHANNUMBER><GMIN>0,025</GMIN><GMAX>25,000</GMAX><DU>32</DU></CHANNEL>",
        "        <CHANNEL><CHANNUMBER></CHANNUMBER><GMIN>0,011</GMIN><GMAX>11,000</GMAX><DU>0</DU></CHANNEL>",
        "      </CHANNELS>", "    </AV_HEADER>", "    <AV_DATA>", "      <RECORDS_CAP>",
        "        <PARAMETER><ID>Time</ID><NAME>Дата/Время</NAME><TOTAL>1</TOTAL></PARAMETER>",
        "        <PARAMETER><ID>Q</ID><NAME>Q</NAME><UNITS>Гкал</UNITS><TOTAL>1</TOTAL></PARAMETER>",
        "        <PARAMETER><ID>G1</ID><NAME>M1</NAME><UNITS>тонн</UNITS><TOTAL>1</TOTAL></PARAMETER>",
        "        <PARAMETER><ID>G2</ID><NAME>M2</NAME><UNITS>тонн</UNITS><TOTAL>1</TOTAL></PARAMETER>",
        "        <PARAMETER><ID>dGminus</ID><NAME>M1-M2</NAME><UNITS>Подмес</UNITS></PARAMETER>",
        "        <PARAMETER><ID>dGplus</ID><NAME>M1-M2</NAME><UNITS>Утечка</UNITS></PARAMETER>",
        "        <PARAMETER><ID>V1</ID><NAME>V1</NAME><UNITS>куб.м.</UNITS><TOTAL>1</TOTAL></PARAMETER>",
        "        <PARAMETER><ID>V2</ID><NAME>V2</NAME><UNITS>куб.м.</UNITS><TOTAL>1</TOTAL></PARAMETER>",
        "        <PARAMETER><ID>dVminus</ID><NAME>V1-V2</NAME><UNITS>Подмес</UNITS></PARAMETER>",
        "        <PARAMETER><ID>dVplus</ID><NAME>V1-V2</NAME><UNITS>Утечка</UNITS></PARAMETER>",
        "        <PARAMETER><ID>T1</ID><NAME>T1</NAME><UNITS>°C</UNITS></PARAMETER>",
        "        <PARAMETER><ID>T2</ID><NAME>T2</NAME><UNITS>°C</UNITS></PARAMETER>",
        "        <PARAMETER><ID>P1</ID><NAME>P1</NAME><UNITS>ат</UNITS></PARAMETER>",
        "        <PARAMETER><ID>P2</ID><NAME>P2</NAME><UNITS>ат</UNITS></PARAMETER>",
        "        <PARAMETER><ID>Tnar</ID><NAME>Tнар</NAME><UNITS>час</UNITS><TOTAL>1</TOTAL></PARAMETER>",
        "      </RECORDS_CAP>", "      <RECORDS>",
        "        " + record("a", "01.03.15", "2a", "", "", "22a", ""),
        "        " + record("b", "02.03.15", "", lt, "T", "0,00", ""),
        "        " + record("c", "03.03.15", "2c", "", "", "22c", "#E"),
        "      </RECORDS>", "      <RECORDS_SUM>", "        " + sum, "      </RECORDS_SUM>",
        "      <WORKCOUNTERS>",
        "        <COUNTER><ID>Twork</ID><NAME>Отч.пер</NAME><VALUE>w0</VALUE><QVALUE>q0</QVALUE></COUNTER>",
        "        <COUNTER><ID>Tnar</ID><NAME>Нараб.</NAME><VALUE>w1</VALUE><QVALUE>q1</QVALUE></COUNTER>",
        "        <COUNTER><ID>Tmin</ID><NAME>Gmin</NAME><VALUE>w2</VALUE><QVALUE>q2</QVALUE></COUNTER>",
        "        <COUNTER><ID>Tmax</ID><NAME>Gmax</NAME><VALUE>w3</VALUE><QVALUE>q3</QVALUE></COUNTER>",
        "        <COUNTER><ID>Tdt</ID><NAME>dTmin</NAME><VALUE>w4</VALUE><QVALUE>q4</QVALUE></COUNTER>",
        "        <COUNTER><ID>Tpow</ID><NAME>Эл.пит.</NAME><VALUE>w5</VALUE><QVALUE>q5</QVALUE></COUNTER>",
        "        <COUNTER><ID>Tother</ID><NAME>Проч.ав.</NAME><VALUE>w6</VALUE><QVALUE>q6</QVALUE></COUNTER>",
        "      </WORKCOUNTERS>", "      <TOTALS>", "        " + total("s"), "        " + total("e"),
        "      </TOTALS>", "      <AV_HASH>", "        <VENDOR>Морвеста</VENDOR>",
        "        <VENDOR_SOFT>Вельтрано 3.0.7</VENDOR_SOFT>", "        <VENDOR_HASH></VENDOR_HASH>",
        "        <SALT></SALT>", "        <HASH>" + md5 + "</HASH>", "      </AV_HASH>", "    </AV_DATA>",
        "  </AV_PROTOCOL>", "</script>", "", "<script>", "RENDERER", "</script>", "", "</HEAD>",
        "<BODY onload=\"StartUp()\">", "PAGE", "</BODY>", "</HTML>", ""};

    QStringList lines = linesOf(bytes);
    // Must stop the test when the counts differ: the code below uses indexes found in the expected
    // list on the written lines, and the loop runs over both.
    ASSERT_EQ(lines.size(), expected.size());
    const int rendererAt = int(expected.indexOf("RENDERER"));
    EXPECT_TRUE(lines[rendererAt].startsWith("function StartUp(){"));
    // The split leaves lone line feeds in place, so this is what proves that the script really is
    // on one line.
    EXPECT_FALSE(lines[rendererAt].contains('\n'));
    // Once its beginning is checked, the line is replaced by its placeholder so that the loop can
    // compare all lines alike.
    lines[rendererAt] = "RENDERER";
    // The page for readers without scripts, on one line (its texts: the next test).
    const int pageAt = int(expected.indexOf("PAGE"));
    EXPECT_TRUE(lines[pageAt].startsWith("<div id=\"AVPage\"")) << lines[pageAt].left(80).toStdString();
    lines[pageAt] = "PAGE";
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(w.hash(), md5);
    EXPECT_EQ(bytes, codepage::toCp1251(codepage::fromCp1251(bytes)));   // cp1251 all through
    // The salt goes into the hash but must not appear in the file, neither the given one nor the
    // built-in one; the SALT element stays empty.
    EXPECT_FALSE(bytes.contains(codepage::toCp1251(kSalt)));
    EXPECT_FALSE(bytes.contains(codepage::toCp1251(builtInHtmlSalt())));
}

// The page written into the body holds the statement's texts in the order the renderer
// draws them, escaped as HTML; the renderer removes it before drawing its own.
TEST(HtmlProtocol, ThePageIsInTheBodyForReadersWithoutScripts)
{
    HtmlProtocolWriter w = writer(0, header(), threeDays());
    const QStringList lines = linesOf(w.render());
    // If the body line were not found, indexOf gives -1 and this takes the first line of the file,
    // so the check below fails with a readable message instead of reading out of range.
    const QString page = lines.value(int(lines.indexOf("<BODY onload=\"StartUp()\">")) + 1);
    ASSERT_TRUE(page.startsWith("<div id=\"AVPage\"")) << page.left(80).toStdString();
    EXPECT_TRUE(page.contains("<td style=\"border-bottom:1px solid #000;font-style:italic;width:35%;\">"
                              "Тепло &amp; Свет &lt;1&gt;</td>"));
    // The texts, tags taken out, in page order.
    QString text = page;
    // Each tag becomes a bar and runs of bars become one, so neighbouring cells are parted by a
    // single bar and empty cells vanish. That is why the second day reads date, mark, 3b: its Q is
    // empty, and the mark of G1 stands before the value. Escaped brackets are not tags and stay.
    text.replace(QRegularExpression("<[^>]*>"), "|");
    text.replace(QRegularExpression("\\|+"), "|");
    const QStringList expectedInOrder = {
        "|Месячная ведомость учёта тепловой энергии и теплоносителя за Март 2015 на ЦО|",
        "|(с 01.03.2015 по 03.03.2015)|", "|Потребитель:|Тепло &amp; Свет &lt;1&gt;|Абонент:|ЦТП 5|",
        "|Адрес потребителя:|ул. Мира 5|Телефон:|22-33-44|", "|Ответственное лицо:|Иванов|",
        "|Прибор:|КМ-5|Сер.номер:|1234|Расход 1:|0,025..25,000 м3/ч\u00a0\u00a0ДУ 32 мм|",
        "|Модель:|КМ-5|Версия ПО:|2.01|Расход 2:|0,011..11,000 м3/ч\u00a0\u00a0ДУ 0 мм|",
        "|М[2зв]\u00a0\u00a0\u00a0Q=M1*(h1-h2)|",
        "|Дата/Время|Q|M1|M2|M1-M2|V1|V2|V1-V2|T1|T2|P1|P2|Tнар|",
        "|[Гкал]|[тонн]|[тонн]|Подмес|Утечка|[куб.м.]|[куб.м.]|Подмес|Утечка|[°C]|[°C]|[ат]|[ат]|[час]|",
        "|01.03.15|2a|3a|4a|7a|6a|8a|9a|12a|11a|13a|14a|19a|20a|22a|",
        "|02.03.15|&lt;&gt;|3b|4b|7b|6b|&lt;&gt;|8b|9b|12b|11b|T|13b|14b|19b|20b|0,00|",
        "|Итого:|2s|3s|4s|7s|6s|8s|9s|12s|11s|13s|14s|19s|20s| ----|",
        "|Отч.пер|Нараб.|Gmin|Gmax|dTmin|Эл.пит.|Проч.ав.|T [ч]|w0| =|w1| +|w2| +|w3| +|w4| +|w5| +|w6|",
        "|Q [Гкал]|q0| =|q1| +|q2| +|q3| +|q4| +|q5| +|q6|", "|Нарастающим|итогом на:|Q [Гкал]|M1 [тонн]|M2 [тонн]|V1 [куб.м.]|V2 [куб.м.]|Tнар [час]|",
        "|s0|s1|s2|s3|s5|s6|s8|", "|e0|e1|e2|e3|e5|e6|e8|", "|Итого:|2s|3s|4s|8s|9s| ----|",
        "|(&lt;)\u00a0параметр &lt; min|", "|(E)\u00a0функц.отказ|", "|03.03.2015\u00a0Подпись ________________________|"};
    // Each part is searched from the closing bar of the one before, because that bar is also the
    // next part's opening one. A part not found leaves the position alone, so the later parts are
    // still checked from there.
    int at = 0;
    for (const QString &part : expectedInOrder) {
        const int found = int(text.indexOf(part, at));
        EXPECT_GE(found, 0) << part.toStdString() << "\n in " << text.mid(at, 400).toStdString();
        if (found >= 0)
            at = found + int(part.size()) - 1;
    }
}

// With this type and scheme column 14 is written as Thv and T2 stays as an empty element. The
// elements of the second flow and of the differences are written empty too, not left out, although
// the rows hold values for them.
TEST(HtmlProtocol, HotWaterSingleFlowSchemeMovesT2IntoThvAndEmptiesTheSecondFlow)
{
    QList<ProtocolRow> rows = threeDays();
    HtmlProtocolWriter w = writer(1, header(QStringLiteral("M[1о]")), rows);
    const QStringList lines = linesOf(w.render());
    // The filter text includes the closing bracket, so RECORDS, RECORDS_CAP and RECORDS_SUM do not
    // match. Trimming takes off the indentation.
    const QString first = lines.filter("<RECORD>").first().trimmed();
    EXPECT_EQ(first, "<RECORD>" + el("Time", el("VALUE", "01.03.15")) + par("Q", "2a") + par("G1", "3a")
                         + par("G2", "") + par("dGplus", "") + par("dGminus", "") + par("V1", "8a") + par("V2", "")
                         + par("dVplus", "") + par("dVminus", "") + par("T1", "13a") + par("T2", "")
                         + par("Thv", "14a") + par("P1", "19a") + par("P2", "20a") + par("Tnar", "22a")
                         + "</RECORD>");
    // Four rows go in and three records come out: the last row is written as the sums.
    EXPECT_EQ(lines.filter("<RECORD>").size(), 3);
    // The fifteen captions of the heating protocol and one more for Thv.
    EXPECT_EQ(lines.filter("<PARAMETER>").size(), 16);
    // Of the start readings only the date, Q, G1, V1 and Tnar remain; s3, s4, s6 and s7 are
    // dropped while their tags stay.
    EXPECT_TRUE(lines.contains("        <TOTAL><Time>s0</Time><Q>s1</Q><G1>s2</G1><G2></G2><G3></G3><V1>s5</V1>"
                               "<V2></V2><V3></V3><Tnar>s8</Tnar></TOTAL>"));
    // The sums follow the same move as the records: 14s stands in Thv, and T2 is empty.
    EXPECT_TRUE(lines.contains("        " + el("Q", "2s") + el("G1", "3s") + el("G2", "") + el("dGplus", "")
                               + el("dGminus", "") + el("V1", "8s") + el("V2", "") + el("dVplus", "")
                               + el("dVminus", "") + el("T1", "13s") + el("T2", "") + el("Thv", "14s")
                               + el("P1", "19s") + el("P2", "20s") + el("Tnar", " ----")));
}

TEST(HtmlProtocol, HeatAndMakeUpProtocolHasThreeChannelsAndTwentyCaptions)
{
    HtmlProtocolWriter w = writer(2, header(), threeDays());
    const QStringList lines = linesOf(w.render());
    // The third channel, set for every writer, is written only now; the heating protocol above
    // lists two.
    EXPECT_EQ(lines.filter("<CHANNEL>").size(), 3);
    EXPECT_TRUE(lines.contains(
        "        <CHANNEL><CHANNUMBER></CHANNUMBER><GMIN>1,000</GMIN><GMAX>1E3</GMAX><DU>200</DU></CHANNEL>"));
    EXPECT_EQ(lines.filter("<PARAMETER>").size(), 20);
    // Q2 has a caption but no element in the records or sums. So there are 20 captions against the
    // 19 elements of the record below.
    EXPECT_EQ(lines.filter("<ID>Q2</ID>").size(), 1);
    EXPECT_EQ(lines.filter("<Q2>").size(), 0);
    // Here the columns 5, 10, 15 and 21 are used, as G3, V3, Thv and P3. Thv comes from its own
    // column 15, and T2 keeps 14, unlike in the hot water protocol.
    EXPECT_EQ(lines.filter("<RECORD>").first().trimmed(),
              "<RECORD>" + el("Time", el("VALUE", "01.03.15")) + par("Q", "2a") + par("G1", "3a") + par("G2", "4a")
                  + par("G3", "5a") + par("dGplus", "6a") + par("dGminus", "7a") + par("V1", "8a") + par("V2", "9a")
                  + par("V3", "10a") + par("dVplus", "11a") + par("dVminus", "12a") + par("T1", "13a")
                  + par("T2", "14a") + par("Thv", "15a") + par("P1", "19a") + par("P2", "20a") + par("P3", "21a")
                  + par("Tnar", "22a") + "</RECORD>");
}

TEST(HtmlProtocol, FlowBoundsAndNominalDiameters)
{
    struct Case {
        float gmin, gmax;
        int du;
        const char *gminText, *gmaxText;
    };
    // Flows are written with a decimal comma and three decimals: 600 gives 600,000. From 1000 on
    // the cases show the exponent form, 1E3 and 2,5E3. A flow without a known diameter, such as 11
    // or 0, gives 0, which the file then shows as DU 0.
    const Case cases[] = {{0.025F, 25, 32, "0,025", "25,000"}, {0.011F, 11, 0, "0,011", "11,000"},
                          {1, 1000, 200, "1,000", "1E3"},      {2.5F, 2500, 300, "2,500", "2,5E3"},
                          {0.006F, 6, 15, "0,006", "6,000"},   {0.6F, 600, 150, "0,600", "600,000"},
                          {0, 0, 0, "0,000", "0,000"}};
    for (const Case &c : cases) {
        EXPECT_EQ(HtmlProtocolWriter::NominalDiameterByFlow({c.gmin, c.gmax}), c.du) << c.gmax;
        EXPECT_EQ(protocolFlowText(c.gmin), QString::fromLatin1(c.gminText));
        EXPECT_EQ(protocolFlowText(c.gmax), QString::fromLatin1(c.gmaxText));
    }
}

TEST(HtmlProtocol, DefaultFileNameAndBadCharacters)
{
    QMap<int, QString> h = header();
    // The name is the address (key 9), the serial (key 14) and the month (key 1), then an ending
    // chosen by the protocol type: 0, 1 and 2 give ЦО, ГВС and ТЭ.
    EXPECT_EQ(DefaultProtocolFileName(h, 0), QStringLiteral("ул. Мира 5, 1234, за Март 2015 на ЦО"));
    // An empty address takes its comma with it, so the name begins with the serial.
    h[9] = QString();
    EXPECT_EQ(DefaultProtocolFileName(h, 1), QStringLiteral("1234, за Март 2015 на ГВС"));
    // Both slashes are replaced by underscores, while the colon and the question mark stay.
    h[9] = QStringLiteral("д. 5/1\\2: кв?");
    EXPECT_EQ(DefaultProtocolFileName(h, 2), QStringLiteral("д. 5_1_2: кв?, 1234, за Март 2015 на ТЭ"));

    // Without replacing, the result is the position of a bad character counted from 1 and the text
    // is left alone: the tilde at index 3 gives 4. With replacing, both characters become
    // underscores and the result is 0, the same as for a text that had none.
    QString text = QStringLiteral("a#b~c");
    EXPECT_EQ(ReplaceBadFileNameChars(text, false), 4);   // '~' is looked for before '#'
    EXPECT_EQ(text, QStringLiteral("a#b~c"));
    EXPECT_EQ(ReplaceBadFileNameChars(text, true), 0);
    EXPECT_EQ(text, QStringLiteral("a_b_c"));
    QString clean = QStringLiteral("plain: name?");
    EXPECT_EQ(ReplaceBadFileNameChars(clean, false), 0);
}

// Without rows, not even the totals row, saving returns false, fills the error and leaves no file
// at the path.
TEST(HtmlProtocol, EmptyRowsWriteNoFileAndSaySo)
{
    QTemporaryDir dir;
    HtmlProtocolWriter w = writer(0, header(), {});
    QString error;
    EXPECT_FALSE(w.SaveToFile(dir.filePath("p.html"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("p.html")));
}

TEST(HtmlProtocol, UnwritableFileIsReported)
{
    QTemporaryDir dir;
    HtmlProtocolWriter w = writer(0, header(), threeDays());
    QString error;
    // The folder "missing" does not exist and saving does not make it, unlike saving the extra
    // fields. The error names the path.
    EXPECT_FALSE(w.SaveToFile(dir.filePath("missing/p.html"), &error));
    EXPECT_TRUE(error.contains("missing/p.html"));
    // The same writer saves after the failed attempt, and the check below finds only the finished
    // file, with no temporary one beside it.
    EXPECT_TRUE(w.SaveToFile(dir.filePath("p.html"), &error));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.html"});
}

// With scripts the renderer draws the page in place of the written one; without, the
// written one shows: either way one page, with the same texts.
TEST(HtmlProtocol, ChromiumDrawsTitleRecordsAndTotals)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("protocol.html");
    HtmlProtocolWriter w = writer(0, header(), threeDays());
    ASSERT_TRUE(w.SaveToFile(path));
    for (const bool scripts : {true, false}) {
    SCOPED_TRACE(scripts ? "scripts" : "no scripts");
    // Each run has its own profile folder, so nothing the first run stored can affect the second.
    const testing_support::ViewerRun run =
        testing_support::chromiumDumpDom(chromium, dir.filePath(scripts ? "profile" : "profile-no-scripts"), path, scripts);
    ASSERT_TRUE(run.finished) << "chromium did not finish";
    const QString dom = QString::fromUtf8(run.out);
    // The head holds the same dates and texts in its data block, so counting starts at the body.
    // The browser prints tag names in lower case.
    const QString body = dom.mid(dom.indexOf("<body"));
    // The written TITLE is empty and the script fills it in, so the title can be checked only with
    // scripts on.
    if (scripts) {
        EXPECT_TRUE(dom.contains("<title>Месячная ведомость учёта тепловой энергии и теплоносителя за Март 2015 на "
                                 "ЦО</title>"))
            << dom.left(2000).toStdString();
    }
    // Exactly one heading in either run: two would mean that the renderer drew its page without
    // removing the written one.
    EXPECT_EQ(body.count("Месячная ведомость учёта тепловой энергии и теплоносителя за Март 2015 на ЦО"), 1)
        << body.left(3000).toStdString();
    EXPECT_EQ(body.count("id=\"AVPage\""), scripts ? 0 : 1);
    EXPECT_TRUE(body.contains("(с 01.03.2015 по 03.03.2015)"));
    for (const char *date : {"01.03.15", "02.03.15", "03.03.15"})
        EXPECT_EQ(body.count(QString::fromLatin1(date)), 1) << date;   // one table row a record
    EXPECT_EQ(body.count("Итого:"), 2);   // records table and totals table
    EXPECT_TRUE(body.contains("Тепло &amp; Свет &lt;1&gt;"));   // the text itself, shown literally
    // The space after the colon is optional, so that the style matches in both spellings.
    EXPECT_TRUE(body.contains(QRegularExpression("<b style=\"float: ?left;\">&lt;&gt;</b>")));
    }
}

// "Нарастающим итогом" prints the readings at the period's start and end and, as its
// "Итого", the statement's totals: never their difference, which a count that started
// again makes no total (across 1 January the Dravel's operating time goes from 2029,00 to
// 120,00 over a table of 288,00 h, not −1909,00). A line under it says where the count
// started again. With scripts and without.
TEST(HtmlProtocol, TheTotalsPrintTheStatementsTotalsAndSayWhereACountStartedAgain)
{
    QList<ProtocolRow> rows = threeDays();
    // Replaces the totals row. Columns 2, 3, 4, 8, 9 and 22 are the ones the last row of the
    // totals table prints, in that order.
    rows.last() = row(QStringLiteral("Итого"), QStringLiteral("s"),
                      {{2, "101,0923"}, {3, "2302,646"}, {4, "2268,107"}, {8, "2400,120"}, {9, "2350,004"}, {22, "288,00"}});
    HtmlProtocolWriter w = writer(0, header(), rows);
    // Apart from the operating time, the end readings less the start ones equal the statement's
    // totals, as in 662,9258 - 561,8335 = 101,0923. Only key 8 can therefore show whether the row
    // prints the totals or a difference.
    w.SetTotalsStart({{0, "25.12.2025"}, {1, "561,8335"}, {2, "16318,047"}, {3, "16073,366"}, {4, "0"},
                      {5, "17000,000"}, {6, "16700,000"}, {7, "0"}, {8, "2029,00"}});
    w.SetTotalsEnd({{0, "05.01.2026"}, {1, "662,9258"}, {2, "18620,693"}, {3, "18341,473"}, {4, "0"},
                    {5, "19400,120"}, {6, "19050,004"}, {7, "0"}, {8, "120,00"}});
    TotalsChange newYear;
    newYear.endAt = QStringLiteral("31.12.2025 24:00");
    newYear.startAt = QStringLiteral("01.01.2026 0:00");
    // Key 8 is the operating time, as in the two maps above; the pair is the reading before and
    // after the restart. The numbers agree with the total: 2197 - 2029 = 168 hours before it and
    // 120 after it make 288.
    newYear.readings[8] = {QStringLiteral("2197,00"), QStringLiteral("0,00")};
    w.SetTotalsChanges({newYear});
    const QString expected = "|Итого:|101,0923|2302,646|2268,107|2400,120|2350,004|288,00|";
    const QString note = QStringLiteral("Tнар: счет начат заново, на 31.12.2025 24:00 было 2197,00, "
                                        "на 01.01.2026 0:00 стало 0,00");
    // The texts of the last "Итого:" row.
    const auto lastTotal = [](QString html) {
        // The records table has an "Итого:" row as well, so the last one is taken. The cut at the
        // row's end must come before the tags are stripped, since it looks for a tag. The text
        // starts inside a cell, hence the bar put in front.
        html = html.mid(html.lastIndexOf("Итого:"));
        html = html.left(html.indexOf("</tr>"));
        html.replace(QRegularExpression("<[^>]*>"), "|");
        return html.replace(QRegularExpression("\\|+"), "|").prepend('|');
    };
    const QString page = codepage::fromCp1251(w.render());
    // The note is written twice, as an element of the data block and as text of the page, so the
    // body is cut out and checked separately.
    EXPECT_TRUE(page.contains(QStringLiteral("<NOTE>") + note + QStringLiteral("</NOTE>")));
    const QString body = page.mid(page.indexOf("<BODY"));
    EXPECT_EQ(lastTotal(body), expected);
    EXPECT_TRUE(body.contains(note));

    // The checks of the rendered text have already run by now, so without the browser only the
    // drawing goes untested.
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("protocol.html");
    ASSERT_TRUE(w.SaveToFile(path));
    for (const bool scripts : {true, false}) {
        SCOPED_TRACE(scripts ? "scripts" : "no scripts");
        const testing_support::ViewerRun run = testing_support::chromiumDumpDom(
            chromium, dir.filePath(scripts ? "profile" : "profile-no-scripts"), path, scripts);
        ASSERT_TRUE(run.finished) << "chromium did not finish";
        // Cut at the body again: the note also stands in the head's data block and would be found
        // there even if the page did not show it.
        const QString dom = QString::fromUtf8(run.out).mid(QString::fromUtf8(run.out).indexOf("<body"));
        EXPECT_EQ(lastTotal(dom), expected);
        EXPECT_TRUE(dom.contains(note)) << dom.right(3000).toStdString();
    }
}

} // namespace
} // namespace reports
