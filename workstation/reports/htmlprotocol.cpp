/*
 * Renders a meter's report as one HTML page that carries the data as an XML block in a script
 * element and again as static markup made from that same block. The writer is first given its
 * header, rows, totals and counters; render then clears its buffers and runs writeHeader before
 * writeData, both appending to the shared output and hash text. That order fixes the MD5, which
 * covers four header elements, the sum row and the salt. SaveToFile renders and replaces the
 * target file.
 */
#include "workstation/reports/htmlprotocol.h"

#include "database/schemecodes.h"
#include "platform/replacingfile.h"
#include "platform/codepage.h"
#include "platform/numformat.h"
#include "workstation/reports/htmlfields.h"
#include "workstation/reports/reportgridcolumns.h"

#include <array>
#include <cstdint>

namespace reports {

namespace {

// A parameter is the report column of its value: 0..22 go into records; 23 (Q2) never does.
constexpr int kParameters = tablecolumn::Tp + 1;

// Indexed by parameter number, in step with the flag arrays below; inserting a tag shifts the
// meaning of each flag after it.
const std::array<const char *, 24> kTags = {"Time", "Time1", "Q",   "G1",     "G2",      "G3",
                                            "dGplus", "dGminus", "V1", "V2",   "V3",      "dVplus",
                                            "dVminus", "T1",    "T2",  "Thv",    "T4",      "dT",
                                            "Tatm",   "P1",     "P2",  "P3",     "Tnar",    "Q2"};

using Flags = std::array<std::uint8_t, kParameters>;
// One row per protocol type 0..2, one flag per parameter. Type 1 adds Thv to the set of type 0,
// and type 2 further adds G3, V3 and P3. A zero leaves the element out of records and the sum
// altogether.
const std::array<Flags, 3> kPresent = {{
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1},   // ЦО
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1},   // ГВС
    {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1},   // ТЭ
}};
// A zero here only empties the text: the element itself is still written wherever kPresent has it,
// so a single-flow record keeps the same elements as a two-flow one of its type.
const Flags kKeptForSingleFlow = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1};

// The position is the key into the totals maps and the number kSecondFlowTotals and totalsNotes
// use, so the three must change together.
const std::array<const char *, 9> kTotalsColumns = {"Time", "Q", "G1", "G2", "G3", "V1", "V2", "V3", "Tnar"};
// Totals columns emptied for a single-flow scheme: G2, G3, V2, V3.
constexpr std::array<int, 4> kSecondFlowTotals = {3, 4, 6, 7};

struct Counter {
    const char *id;
    const char *name;
};
// The position of an entry is its key in both counter maps, the one for working time and the one
// for heat.
const std::array<Counter, 7> kCounters = {{{"Twork", "Отч.пер"},
                                           {"Tnar", "Нараб."},
                                           {"Tmin", "Gmin"},
                                           {"Tmax", "Gmax"},
                                           {"Tdt", "dTmin"},
                                           {"Tpow", "Эл.пит."},
                                           {"Tother", "Проч.ав."}}};

struct ErrorMark {
    QChar letter;
    std::array<int, 2> parameters;   // -1: none
    int mark;                        // entry of kMarkTexts
};
// Entry 1 is already written as character entities, since marks go into the XML without passing
// xmlText.
const std::array<const char *, 8> kMarkTexts = {"", "&#60;&#62;", "X", "T", "R", "C", "#", "E"};
// The letters are Cyrillic and given by code point, as the Latin ones of the same shape would not
// match. A fault Р marks both M1 and V1 with entry 1, while Ф and П both mark the Tp column.
const std::array<ErrorMark, 4> kErrorMarkTable = {{{QChar(0x0422), {tablecolumn::T1, -1}, 3},              // Т
                                                   {QChar(0x0420), {tablecolumn::M1, tablecolumn::V1}, 1}, // Р
                                                   {QChar(0x0424), {tablecolumn::Tp, -1}, 7},              // Ф
                                                   {QChar(0x041F), {tablecolumn::Tp, -1}, 6}}};            // П

struct Caption {
    const char *tag;
    const char *line;
};
// Ready markup, written as it stands, so a reserved character added to a name must already be an
// entity. Lines are found by tag, and their order here has no effect.
const std::array<Caption, 20> kCaptionLines = {{
    {"Time", "<PARAMETER><ID>Time</ID><NAME>Дата/Время</NAME><TOTAL>1</TOTAL></PARAMETER>"},
    {"Q", "<PARAMETER><ID>Q</ID><NAME>Q</NAME><UNITS>Гкал</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"Q2", "<PARAMETER><ID>Q2</ID><NAME>Qподп</NAME><UNITS>Гкал</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"G1", "<PARAMETER><ID>G1</ID><NAME>M1</NAME><UNITS>тонн</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"G2", "<PARAMETER><ID>G2</ID><NAME>M2</NAME><UNITS>тонн</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"dGminus", "<PARAMETER><ID>dGminus</ID><NAME>M1-M2</NAME><UNITS>Подмес</UNITS></PARAMETER>"},
    {"dGplus", "<PARAMETER><ID>dGplus</ID><NAME>M1-M2</NAME><UNITS>Утечка</UNITS></PARAMETER>"},
    {"G3", "<PARAMETER><ID>G3</ID><NAME>Mподп</NAME><UNITS>тонн</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"V1", "<PARAMETER><ID>V1</ID><NAME>V1</NAME><UNITS>куб.м.</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"V2", "<PARAMETER><ID>V2</ID><NAME>V2</NAME><UNITS>куб.м.</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"dVminus", "<PARAMETER><ID>dVminus</ID><NAME>V1-V2</NAME><UNITS>Подмес</UNITS></PARAMETER>"},
    {"dVplus", "<PARAMETER><ID>dVplus</ID><NAME>V1-V2</NAME><UNITS>Утечка</UNITS></PARAMETER>"},
    {"V3", "<PARAMETER><ID>V3</ID><NAME>Vподп</NAME><UNITS>куб.м.</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
    {"T1", "<PARAMETER><ID>T1</ID><NAME>T1</NAME><UNITS>°C</UNITS></PARAMETER>"},
    {"T2", "<PARAMETER><ID>T2</ID><NAME>T2</NAME><UNITS>°C</UNITS></PARAMETER>"},
    {"Thv", "<PARAMETER><ID>Thv</ID><NAME>Tхв</NAME><UNITS>°C</UNITS></PARAMETER>"},
    {"P1", "<PARAMETER><ID>P1</ID><NAME>P1</NAME><UNITS>ат</UNITS></PARAMETER>"},
    {"P2", "<PARAMETER><ID>P2</ID><NAME>P2</NAME><UNITS>ат</UNITS></PARAMETER>"},
    {"P3", "<PARAMETER><ID>P3</ID><NAME>P3</NAME><UNITS>ат</UNITS></PARAMETER>"},
    {"Tnar", "<PARAMETER><ID>Tnar</ID><NAME>Tнар</NAME><UNITS>час</UNITS><TOTAL>1</TOTAL></PARAMETER>"},
}};

// The sequence of the captions for types 0..2. It is not the records' sequence: dGminus stands
// before dGplus here, while records follow the parameter numbers and put dGplus first.
const std::array<QStringList, 3> kCaptionOrder = {
    QStringList{"Time", "Q", "G1", "G2", "dGminus", "dGplus", "V1", "V2", "dVminus", "dVplus", "T1", "T2", "P1",
                "P2", "Tnar"},
    QStringList{"Time", "Q", "G1", "G2", "dGminus", "dGplus", "V1", "V2", "dVminus", "dVplus", "T1", "T2", "Thv",
                "P1", "P2", "Tnar"},
    QStringList{"Time", "Q", "Q2", "G1", "G2", "dGminus", "dGplus", "G3", "V1", "V2", "dVminus", "dVplus", "V3",
                "T1", "T2", "Thv", "P1", "P2", "P3", "Tnar"},
};

struct DiameterRow {
    std::uint16_t du;
    float gmax;
};
// Several rows may share a diameter: upper flows from 25 to 30 are separate entries that all give
// 32.
const std::array<DiameterRow, 16> kHtmlDiameterTable = {{{15, 6},    {25, 16},   {32, 25},   {32, 26},
                                                         {32, 27},   {32, 28},   {32, 29},   {32, 30},
                                                         {40, 40},   {50, 60},   {65, 100},  {80, 160},
                                                         {100, 250}, {150, 600}, {200, 1000}, {300, 2500}}};

// The index is the header key; key 0 is blank because writeHeader starts at 1.
const char *const kHeaderTags[21] = {"",        "PROTOCOLMONTH", "PROTOCOLTYPE", "DATAFROM",  "DATATO",
                                     "SYSTEM",  "CONSUMER",      "ABONENT",      "ABONENT_ID", "ADDRESS",
                                     "ADDRESS_ID", "PHONE",      "RESPONSIBLE",  "TYPE",      "SERIAL",
                                     "PRIBOR_ID", "VIRTUAL",     "VNAME",        "MODEL",     "SWVER",
                                     "QFORMULA"};
constexpr int kHashedHeaderKeys[] = {3, 4, 13, 14};

QString tag(const char *name)
{
    return QString::fromLatin1(name);
}

QString open(const QString &t)
{
    return QLatin1Char('<') + t + QLatin1Char('>');
}

QString close(const QString &t)
{
    return QStringLiteral("</") + t + QLatin1Char('>');
}

QString element(const QString &t, const QString &content)
{
    return open(t) + content + close(t);
}

// Texts from the archive and the operator must not break the XML the renderer reads.
QString xmlText(const QString &text)
{
    QString out = text;
    // The ampersand must go first: replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

} // namespace

// The comparison is exact, so an empty or unknown scheme counts as two-flow and keeps its
// second-flow columns.
bool IsSingleFlowProtocol(const QString &scheme)
{
    return scheme == schemecode::M1 || scheme == schemecode::M1o || scheme == schemecode::M1z;
}

QString ProtocolTypeName(int protocolType)
{
    switch (protocolType) {
    case 0: return QStringLiteral("ЦО");
    case 1: return QStringLiteral("ГВС");
    case 2: return QStringLiteral("ТЭ");
    default: return QString();
    }
}

// Without `replace`, returns the 1-based place of a bad character, or 0 for none. The search
// follows the order of `bad`, not of the text: "a#b!" gives 4, because "!" is looked for before
// "#". With `replace` the result is 0 and the text is changed in place.
int ReplaceBadFileNameChars(QString &text, bool replace)
{
    static const QString bad = QStringLiteral("~!@/\\#$%^&*=|`\"");
    for (const QChar c : bad) {
        const int at = int(text.indexOf(c));
        if (at < 0)
            continue;
        if (!replace)
            return at + 1;
        text.replace(c, QLatin1Char('_'));
    }
    return 0;
}

// Serial 123, key 1 "05" and type 0 make "123, за 05 на ЦО", preceded by key 9 and a comma when
// that is filled. No extension is added. A slash in any part becomes "_", so it cannot turn into a
// folder.
QString DefaultProtocolFileName(const QMap<int, QString> &header, int protocolType)
{
    QString name;
    if (!header.value(9).isEmpty())
        name = header.value(9) + QStringLiteral(", ");
    name += header.value(14) + QStringLiteral(", за ") + header.value(1) + QStringLiteral(" на ")
            + ProtocolTypeName(protocolType);
    ReplaceBadFileNameChars(name, true);
    return name;
}

QString protocolFlowText(float value)
{
    const QString fixed = numfmt::floatToStrF(value, numfmt::FloatFormat::Fixed, 3, 3);
    // An "E" means the fixed format fell back to an exponent for a value too large for its three
    // digits; the general format is taken instead.
    if (!fixed.contains(QLatin1Char('E')))
        return fixed;
    return numfmt::floatToStrF(value, numfmt::FloatFormat::General, 3, 0);
}

HtmlProtocolWriter::HtmlProtocolWriter(const QString &salt) : salt_(salt) {}

void HtmlProtocolWriter::SetHeader(const QMap<int, QString> &header)
{
    header_ = header;
    // The flag is worked out only here, from key 17, so a changed scheme takes effect only through
    // another SetHeader.
    singleFlow_ = IsSingleFlowProtocol(header.value(17));
}

void HtmlProtocolWriter::AddVendorSoft(const QString &text)
{
    // Appends: a second call puts its prefix and text straight after the first, with no separator.
    vendorSoft_ += QStringLiteral("Вельтрано ") + text;
}

int HtmlProtocolWriter::NominalDiameterByFlow(const FlowRange &flow)
{
    for (const DiameterRow &row : kHtmlDiameterTable) {
        // Divided in double and then narrowed, so that the exact comparison below can hold: 6
        // gives the float nearest 0.006. There is no tolerance, and both limits must match, else
        // the diameter is 0.
        const float gmin = float(double(row.gmax) / 1000.0);
        if (flow.Gmin == gmin && flow.Gmax == row.gmax)
            return row.du;
    }
    return 0;
}

int HtmlProtocolWriter::WriteLine(const QString &text, int indent)
{
    // Converted line by line, so `out_` holds cp1251 bytes throughout and render can cut it at a
    // byte offset. The returned size includes the indent and CR LF.
    const QByteArray bytes = codepage::toCp1251(QString(indent, QLatin1Char(' ')) + text + QStringLiteral("\r\n"));
    out_ += bytes;
    return int(bytes.size());
}

bool HtmlProtocolWriter::present(int parameter) const
{
    // The type is tested before it indexes kPresent; the parameter is not, so callers must stay
    // within 0..22.
    return protocolType_ >= 0 && protocolType_ <= 2 && kPresent[size_t(protocolType_)][size_t(parameter)] != 0;
}

QString HtmlProtocolWriter::cellValue(const ProtocolRow &row, int parameter) const
{
    if (singleFlow_ && kKeptForSingleFlow[size_t(parameter)] == 0)
        return QString();
    // A single-flow type 1 protocol shows the row's T2 value under the T3 column and leaves T2
    // blank; the row's own T3 is not printed.
    if (singleFlow_ && protocolType_ == 1) {
        if (parameter == tablecolumn::T2)
            return QString();
        if (parameter == tablecolumn::T3)
            return row.value(tablecolumn::T2);
    }
    return row.value(parameter);
}

QString HtmlProtocolWriter::recordLine(const ProtocolRow &row) const
{
    // Marks are gathered before the line is built, as one letter can mark two columns and one
    // column can collect several marks. Faults "ТР" give T1 the mark "T", and M1 and V1 the entity
    // pair; letters outside the table leave nothing.
    std::array<QString, kParameters> marks;
    for (const QChar letter : row.value(tablecolumn::Faults))
        for (const ErrorMark &m : kErrorMarkTable)
            if (m.letter == letter)
                for (int p : m.parameters)
                    if (p >= 0)
                        marks[size_t(p)] += QString::fromLatin1(kMarkTexts[size_t(m.mark)]);
    QString line = open(QStringLiteral("RECORD"));
    for (int p = 0; p < kParameters; ++p) {
        if (!present(p))
            continue;
        const QString value = cellValue(row, p);
        QString content;
        // Dashes stand for no value: the element stays but is empty, except for the Tp column,
        // which shows a formatted zero.
        if (value.left(3) == QStringLiteral(" --"))
            content = element(QStringLiteral("VALUE"),
                              p == tablecolumn::Tp ? numfmt::formatFloat(QStringLiteral("0.00"), 0) : QString());
        else
            content = element(QStringLiteral("VALUE"), xmlText(value));
        // Columns before Q carry no ERRORS element; from Q on it is written even when empty.
        if (p >= tablecolumn::Q)
            content += element(QStringLiteral("ERRORS"), marks[size_t(p)]);
        line += element(tag(kTags[size_t(p)]), content);
    }
    return line + close(QStringLiteral("RECORD"));
}

// Returned without an enclosing element because writeData needs the same text twice, on a line of
// its own and inside the hashed string. Unlike records, the values have no VALUE wrapper and
// dashes are kept.
QString HtmlProtocolWriter::sumLine(const ProtocolRow &row) const
{
    QString line;
    for (int p = tablecolumn::Q; p < kParameters; ++p)
        if (present(p))
            line += element(tag(kTags[size_t(p)]), xmlText(cellValue(row, p)));
    return line;
}

QString HtmlProtocolWriter::totalLine(const QMap<int, QString> &totals) const
{
    QString line = open(QStringLiteral("TOTAL"));
    for (int k = 0; k < int(kTotalsColumns.size()); ++k) {
        // Second-flow columns are emptied, not dropped, so both totals lines have the same nine
        // elements for any scheme.
        const bool emptied = singleFlow_ && std::find(kSecondFlowTotals.begin(), kSecondFlowTotals.end(), k)
                                                != kSecondFlowTotals.end();
        line += element(tag(kTotalsColumns[size_t(k)]), emptied ? QString() : xmlText(totals.value(k)));
    }
    return line + close(QStringLiteral("TOTAL"));
}

// Where a count starts again, end less start of "Нарастающим итогом" is not its "Итого":
// a line says where and from what.
QStringList HtmlProtocolWriter::totalsNotes() const
{
    static const char *const kNames[9] = {"", "Q", "M1", "M2", "Mподп", "V1", "V2", "Vподп", "Tнар"};
    QStringList notes;
    for (const TotalsChange &change : totalsChanges_)
        for (auto r = change.readings.begin(); r != change.readings.end(); ++r) {
            const int k = r.key();
            const bool emptied = singleFlow_ && std::find(kSecondFlowTotals.begin(), kSecondFlowTotals.end(), k)
                                                    != kSecondFlowTotals.end();
            // Key 0 is the time, which has no count to restart, and columns that totalLine leaves
            // blank get no note either.
            if (k < 1 || k > 8 || emptied)
                continue;
            // The four texts are passed in one arg call, so a "%" followed by a digit inside a
            // value is not taken for a placeholder.
            notes << QStringLiteral("%1: счет начат заново, на %2 было %3, на %4 стало %5")
                         .arg(QString::fromUtf8(kNames[k]), change.endAt, r.value().first, change.startAt,
                              r.value().second);
        }
    return notes;
}

void HtmlProtocolWriter::writeHeader()
{
    WriteLine(open(QStringLiteral("AV_HEADER")), 4);
    WriteLine(element(QStringLiteral("TEMPLATENAME"), ProtocolTypeName(protocolType_)), 6);
    for (int key = 1; key <= 20; ++key) {
        const QString line = element(tag(kHeaderTags[key]), xmlText(header_.value(key)));
        WriteLine(line, 6);
        // The element is hashed as written, with its tags and escapes but without indent or line
        // end. Keys are added in rising order, so reordering the loop would change the checksum.
        if (std::find(std::begin(kHashedHeaderKeys), std::end(kHashedHeaderKeys), key) != std::end(kHashedHeaderKeys))
            hashText_ += line;
    }
    WriteLine(open(QStringLiteral("CHANNELS")), 6);
    const int channels = protocolType_ == 2 ? 3 : 2;
    for (int c = 0; c < channels; ++c) {
        // A channel that was not supplied yields a default FlowRange, so the block still has its
        // two or three entries.
        const FlowRange flow = channels_.value(c);
        WriteLine(open(QStringLiteral("CHANNEL")) + element(QStringLiteral("CHANNUMBER"), QString())
                      + element(QStringLiteral("GMIN"), protocolFlowText(flow.Gmin))
                      + element(QStringLiteral("GMAX"), protocolFlowText(flow.Gmax))
                      + element(QStringLiteral("DU"), QString::number(NominalDiameterByFlow(flow)))
                      + close(QStringLiteral("CHANNEL")),
                  8);
    }
    WriteLine(close(QStringLiteral("CHANNELS")), 6);
    WriteLine(close(QStringLiteral("AV_HEADER")), 4);
}

// Relies on render having checked that there are rows and that the type is 0..2: the caption order
// is indexed by the type and the last row is read without further tests.
void HtmlProtocolWriter::writeData()
{
    WriteLine(open(QStringLiteral("AV_DATA")), 4);
    WriteLine(open(QStringLiteral("RECORDS_CAP")), 6);
    for (const QString &t : kCaptionOrder[size_t(protocolType_)])
        for (const Caption &c : kCaptionLines)
            if (t == QLatin1String(c.tag))
                WriteLine(QString::fromUtf8(c.line), 8);
    WriteLine(close(QStringLiteral("RECORDS_CAP")), 6);

    WriteLine(open(QStringLiteral("RECORDS")), 6);
    // The last row is the sum and is left out here. With three rows, two become records; with a
    // single row the block is empty.
    for (int i = 0; i + 1 < rows_.size(); ++i)
        WriteLine(recordLine(rows_[i]), 8);
    WriteLine(close(QStringLiteral("RECORDS")), 6);

    const QString sum = sumLine(rows_.last());
    WriteLine(open(QStringLiteral("RECORDS_SUM")), 6);
    WriteLine(sum, 8);
    WriteLine(close(QStringLiteral("RECORDS_SUM")), 6);
    // The hashed text joins the tags directly to the sum, without the line breaks and indents of
    // the three lines above.
    hashText_ += open(QStringLiteral("RECORDS_SUM")) + sum + close(QStringLiteral("RECORDS_SUM"));

    WriteLine(open(QStringLiteral("WORKCOUNTERS")), 6);
    for (int k = 0; k < int(kCounters.size()); ++k)
        WriteLine(open(QStringLiteral("COUNTER")) + element(QStringLiteral("ID"), tag(kCounters[size_t(k)].id))
                      + element(QStringLiteral("NAME"), QString::fromUtf8(kCounters[size_t(k)].name))
                      + element(QStringLiteral("VALUE"), xmlText(workCounters_.value(k)))
                      + element(QStringLiteral("QVALUE"), xmlText(heatCounters_.value(k)))
                      + close(QStringLiteral("COUNTER")),
                  8);
    WriteLine(close(QStringLiteral("WORKCOUNTERS")), 6);

    WriteLine(open(QStringLiteral("TOTALS")), 6);
    WriteLine(totalLine(totalsStart_), 8);
    WriteLine(totalLine(totalsEnd_), 8);
    for (const QString &note : totalsNotes())
        WriteLine(element(QStringLiteral("NOTE"), xmlText(note)), 8);
    WriteLine(close(QStringLiteral("TOTALS")), 6);

    // The salt closes the hashed text, after the header elements and the sum. It is not written
    // out: the SALT element below stays empty.
    hashText_ += salt_;
    hash_ = Md5HexOf(hashText_);
    WriteLine(open(QStringLiteral("AV_HASH")), 6);
    WriteLine(element(QStringLiteral("VENDOR"), xmlText(vendor_)), 8);
    WriteLine(element(QStringLiteral("VENDOR_SOFT"), xmlText(vendorSoft_)), 8);
    WriteLine(element(QStringLiteral("VENDOR_HASH"), QString()), 8);
    WriteLine(element(QStringLiteral("SALT"), QString()), 8);
    WriteLine(element(QStringLiteral("HASH"), hash_), 8);
    WriteLine(close(QStringLiteral("AV_HASH")), 6);
    WriteLine(close(QStringLiteral("AV_DATA")), 4);
}

QByteArray HtmlProtocolWriter::render()
{
    // Clearing all three makes repeated calls independent; otherwise a second render would hash
    // the first one's text as well. An empty result tells SaveToFile that there is nothing to
    // write.
    out_.clear();
    hashText_.clear();
    hash_.clear();
    if (rows_.isEmpty() || protocolType_ < 0 || protocolType_ > 2)
        return out_;
    WriteLine(open(QStringLiteral("HTML")), 0);
    WriteLine(open(QStringLiteral("HEAD")), 0);
    WriteLine(QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE9\"/>"), 0);
    WriteLine(QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\" />"), 0);
    WriteLine(element(QStringLiteral("TITLE"), QString()), 0);
    WriteLine(QString(), 0);
    WriteLine(QStringLiteral("<script id=\"AVProtocol\" type=\"application/xml\">"), 0);
    // Marks where the XML starts, after the opening script line, so the copy taken below holds
    // only the AV_PROTOCOL element.
    const int protocolStart = int(out_.size());
    WriteLine(open(QStringLiteral("AV_PROTOCOL")), 2);
    writeHeader();
    writeData();
    WriteLine(close(QStringLiteral("AV_PROTOCOL")), 2);
    // Taken before the closing script tag is added and decoded from the bytes just written, so the
    // static page is built from exactly the data in the XML block.
    const QString protocol = codepage::fromCp1251(out_.mid(protocolStart));
    WriteLine(close(QStringLiteral("script")), 0);
    WriteLine(QString(), 0);
    WriteLine(open(QStringLiteral("script")), 0);
    WriteLine(htmlRendererScript(), 0);
    WriteLine(close(QStringLiteral("script")), 0);
    WriteLine(QString(), 0);
    WriteLine(close(QStringLiteral("HEAD")), 0);
    WriteLine(QStringLiteral("<BODY onload=\"StartUp()\">"), 0);
    WriteLine(htmlStaticPage(protocol), 0);
    WriteLine(close(QStringLiteral("BODY")), 0);
    WriteLine(close(QStringLiteral("HTML")), 0);
    return out_;
}

bool HtmlProtocolWriter::SaveToFile(const QString &fileName, QString *error)
{
    const QByteArray bytes = render();
    // Checked before the file is touched, so a failed render leaves an existing protocol in place.
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("Нет строк ведомости: протокол HTML не записан.");
        return false;
    }
    QString reason;
    if (!platform::writeFileReplacing(fileName, bytes, &reason)) {
        if (error)
            *error = QStringLiteral("Не удалось записать протокол HTML:\n") + fileName + QStringLiteral("\n") + reason;
        return false;
    }
    return true;
}

} // namespace reports
