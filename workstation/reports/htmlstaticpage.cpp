// The protocol's page written out in HTML: the same page the renderer script draws
// from the AV_PROTOCOL XML, so that a browser without scripts, or an office program,
// shows the statement too. The script replaces it with its own drawing when it runs.
#include "workstation/reports/htmlprotocol.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace reports {

namespace {

// An element of the protocol's XML with its own text and its child elements.
struct XmlNode {
    QString name;
    QString text;
    std::vector<XmlNode> kids;
};

// Builds the tree under a nameless root, so the document's top element is itself a child and one()
// can find it. A parse error ends the loop as the end of input does, and the elements read up to
// then are returned.
XmlNode parseProtocol(const QString &xml)
{
    XmlNode root;
    // The open elements from the root to the current one. The pointers stay good although
    // push_back may move siblings: a vector grows only while its owner is the innermost open
    // element, when none of its children are on the path.
    std::vector<XmlNode *> path{&root};
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            path.back()->kids.push_back(XmlNode{r.name().toString(), QString(), {}});
            path.push_back(&path.back()->kids.back());
        } else if (r.isEndElement() && path.size() > 1) {
            // The root is never popped, so path.back() exists for whatever comes next.
            path.pop_back();
        } else if (r.isCharacters()) {
            // Appended, not assigned, because the reader may deliver one element's text in several
            // pieces, and child elements can stand between them.
            path.back()->text += r.text();
        }
    }
    return root;
}

// textContent: the element's text with that of every element inside it.
QString textOf(const XmlNode *n)
{
    // A null node reads as empty text, which lets callers pass on the result of one() or kid()
    // untested.
    if (!n)
        return QString();
    QString text = n->text;
    for (const XmlNode &k : n->kids)
        text += textOf(&k);
    return text;
}

// The first element of that name at any depth below `n` (getElementsByTagName()[0]).
const XmlNode *one(const XmlNode *n, const QString &tag)
{
    // Searches depth first in document order and does not test `n` itself. The pointer leads into
    // the tree, so it holds only while the tree lives unchanged.
    if (!n)
        return nullptr;
    for (const XmlNode &k : n->kids) {
        if (k.name == tag)
            return &k;
        if (const XmlNode *found = one(&k, tag))
            return found;
    }
    return nullptr;
}

// Gives an empty string both for a missing element and for an empty one; where the difference
// matters, the callers test one() first.
QString value(const XmlNode *n, const QString &tag)
{
    return textOf(one(n, tag));
}

// Takes direct children only, in document order, unlike one(), which searches at any depth. A null
// `n` gives an empty list, so a missing section becomes a table without rows.
std::vector<const XmlNode *> kids(const XmlNode *n, const QString &tag)
{
    std::vector<const XmlNode *> found;
    if (n)
        for (const XmlNode &k : n->kids)
            if (k.name == tag)
                found.push_back(&k);
    return found;
}

// The first direct child of that name, or null. A record's columns are looked up this way so that
// an equal name deeper inside another element is not taken for the column.
const XmlNode *kid(const XmlNode *n, const QString &tag)
{
    const std::vector<const XmlNode *> found = kids(n, tag);
    return found.empty() ? nullptr : found.front();
}

// Ends with a semicolon because callers append further declarations straight to it.
const QString kBox = QStringLiteral("border:1px solid #000;padding:0 1mm;");

// Only `text` is escaped. `css` and `attributes` go into the tag as they are, so they must be
// ready markup, and `attributes` must begin with its own space, as in " colspan=\"2\"".
QString cell(const QString &tag, const QString &text, const QString &css = QString(), const QString &attributes = QString())
{
    QString open = QLatin1Char('<') + tag + attributes;
    if (!css.isEmpty())
        open += QStringLiteral(" style=\"%1\"").arg(css);
    return open + QLatin1Char('>') + text.toHtmlEscaped() + QStringLiteral("</") + tag + QLatin1Char('>');
}

// Leaves the row open: headBlock() adds the channel's cells to it and then "</tr>", while
// elsewhere the next "<tr>" or "</table>" ends it implicitly. An empty list gives just the opening
// "<tr>". An empty value is printed as a no-break space so that its underlined cell still has
// content.
QString pairs(const QList<QPair<QString, QString>> &list)
{
    QString row = QStringLiteral("<tr>");
    for (const auto &[name, text] : list)
        row += cell(QStringLiteral("td"), name, QStringLiteral("white-space:nowrap;"))
               + cell(QStringLiteral("td"), text.isEmpty() ? QStringLiteral("\u00a0") : text,
                      QStringLiteral("border-bottom:1px solid #000;font-style:italic;width:35%;"));
    return row;
}

// One column of the records: `id` is the name of the child element that holds its value in a
// record, and `total` puts the column into the running totals table as well.
struct Caption {
    QString id, name, units;
    bool total = false;
};

// The captions of the records; an ID of alternatives "A|B" takes the first one a record has.
std::vector<Caption> captions(const XmlNode *cap, const std::vector<const XmlNode *> &records)
{
    std::vector<Caption> out;
    for (const XmlNode *p : kids(cap, QStringLiteral("PARAMETER"))) {
        const QStringList alternatives = value(p, QStringLiteral("ID")).split(QLatin1Char('|'));
        // Stands when no record has any of the alternatives. split() returns at least one item
        // even for an empty ID, so first() has something to return.
        QString id = alternatives.first();
        for (const QString &a : alternatives) {
            // The choice is made once for the whole column, from all records together: with "A|B",
            // if no record has A and a single one has B, every row is read by B.
            if (std::any_of(records.begin(), records.end(), [&a](const XmlNode *r) { return kid(r, a) != nullptr; })) {
                id = a;
                break;
            }
        }
        out.push_back({id, value(p, QStringLiteral("NAME")), value(p, QStringLiteral("UNITS")),
                       value(p, QStringLiteral("TOTAL")) == QLatin1String("1")});
    }
    return out;
}

// `h` must not be null, since gather() dereferences it; htmlStaticPage() checks that beforehand.
QString headBlock(const XmlNode *h)
{
    QString title = value(h, QStringLiteral("PROTOCOLTYPE"))
                    + QStringLiteral(" ведомость учёта тепловой энергии и теплоносителя за ")
                    + value(h, QStringLiteral("PROTOCOLMONTH"));
    if (one(h, QStringLiteral("TEMPLATENAME")))
        title += QStringLiteral(" на ") + value(h, QStringLiteral("TEMPLATENAME"));
    QString page = cell(QStringLiteral("div"), title, QStringLiteral("text-align:center;font-weight:bold;font-size:11pt;"));
    page += cell(QStringLiteral("div"),
                 QStringLiteral("(с %1 по %2)").arg(value(h, QStringLiteral("DATAFROM")), value(h, QStringLiteral("DATATO"))),
                 QStringLiteral("text-align:center;margin-bottom:3mm;"));
    page += QStringLiteral("<table style=\"width:100%;border-collapse:collapse;\">");
    page += pairs({{QStringLiteral("Потребитель:"), value(h, QStringLiteral("CONSUMER"))},
                   {QStringLiteral("Абонент:"), value(h, QStringLiteral("ABONENT"))}});
    page += pairs({{QStringLiteral("Адрес потребителя:"), value(h, QStringLiteral("ADDRESS"))},
                   {QStringLiteral("Телефон:"), value(h, QStringLiteral("PHONE"))}});
    page += pairs({{QStringLiteral("Ответственное лицо:"), value(h, QStringLiteral("RESPONSIBLE"))}});
    page += QStringLiteral("</table><table style=\"width:100%;border-collapse:collapse;margin-top:2mm;\">");
    std::vector<const XmlNode *> channels;
    // A std::function because the lambda has to call itself. It collects the CHANNEL elements at
    // any depth, in document order, which gives them their printed numbers.
    std::function<void(const XmlNode *)> gather = [&](const XmlNode *n) {
        for (const XmlNode &k : n->kids) {
            if (k.name == QLatin1String("CHANNEL"))
                channels.push_back(&k);
            gather(&k);
        }
    };
    gather(h);
    const QList<QPair<QString, QString>> device[2] = {
        {{QStringLiteral("Прибор:"), value(h, QStringLiteral("TYPE"))},
         {QStringLiteral("Сер.номер:"), value(h, QStringLiteral("SERIAL"))}},
        {{QStringLiteral("Модель:"), value(h, QStringLiteral("MODEL"))},
         {QStringLiteral("Версия ПО:"), value(h, QStringLiteral("SWVER"))}}};
    // At least two rows, since the device takes two whatever the number of channels. With three
    // channels the third row has no device pairs; with one, the second row has no channel cells.
    for (int r = 0; r < std::max(2, int(channels.size())); ++r) {
        page += pairs(r < 2 ? device[r] : QList<QPair<QString, QString>>{});
        if (r < int(channels.size())) {
            const XmlNode *c = channels[size_t(r)];
            // A channel with IMPW shows its litres per pulse, any other its flow range: IMPW 10
            // gives "10 л/имп", while GMIN 1 and GMAX 50 without IMPW give "1..50 м3/ч".
            const QString flow = one(c, QStringLiteral("IMPW"))
                                     ? value(c, QStringLiteral("IMPW")) + QStringLiteral(" л/имп")
                                     : value(c, QStringLiteral("GMIN")) + QStringLiteral("..")
                                           + value(c, QStringLiteral("GMAX")) + QStringLiteral(" м3/ч");
            page += cell(QStringLiteral("td"), QStringLiteral("Расход %1:").arg(r + 1), QStringLiteral("white-space:nowrap;"));
            page += cell(QStringLiteral("td"), flow + QStringLiteral("\u00a0\u00a0ДУ ") + value(c, QStringLiteral("DU"))
                                                   + QStringLiteral(" мм"),
                         QStringLiteral("font-style:italic;white-space:nowrap;"));
        }
        // Closes the row that pairs() opened.
        page += QStringLiteral("</tr>");
    }
    page += QStringLiteral("</table>");
    // Only the parts present in the header are listed. They are joined by no-break spaces because
    // a browser would collapse ordinary ones into a single space.
    QStringList formula;
    if (one(h, QStringLiteral("VNAME")))
        formula << value(h, QStringLiteral("VNAME"));
    if (one(h, QStringLiteral("QFORMULA")))
        formula << QStringLiteral("Q=") + value(h, QStringLiteral("QFORMULA"));
    if (one(h, QStringLiteral("QFORMULA2")))
        formula << QStringLiteral("Q2=") + value(h, QStringLiteral("QFORMULA2"));
    if (one(h, QStringLiteral("THVCONST")))
        formula << QStringLiteral("Tхв.дог.=") + value(h, QStringLiteral("THVCONST")) + QStringLiteral("°C");
    return page + cell(QStringLiteral("div"), formula.join(QStringLiteral("\u00a0\u00a0\u00a0")), QStringLiteral("margin:2mm 0;"));
}

QString recordCell(const XmlNode *e, bool first)
{
    QString td = QStringLiteral("<td style=\"%1\">").arg(kBox + (first ? QStringLiteral("text-align:center;")
                                                                       : QStringLiteral("text-align:right;")));
    // Without an element the cell is still written, only empty, so the later columns of the row
    // keep their places.
    if (e) {
        const QString errors = value(e, QStringLiteral("ERRORS"));
        // The error marks float to the left edge of the cell while the value keeps the cell's own
        // alignment.
        if (!errors.isEmpty())
            td += cell(QStringLiteral("b"), errors, QStringLiteral("float:left;"));
        td += value(e, QStringLiteral("VALUE")).toHtmlEscaped();
    }
    return td + QStringLiteral("</td>");
}

QString recordsTable(const std::vector<Caption> &caps, const std::vector<const XmlNode *> &records, const XmlNode *sum)
{
    // The two heading rows, names above units, are built side by side in one pass.
    QString r1 = QStringLiteral("<tr>"), r2 = QStringLiteral("<tr>");
    for (size_t i = 0; i < caps.size(); ++i) {
        // Two neighbouring captions of the same name share one heading over two columns, each with
        // its own units below. Names "T", "G", "G" give two cells in the first row, the second
        // spanning two columns, and three in the second row. A third equal name in succession
        // would start a heading of its own.
        const bool pair = i + 1 < caps.size() && caps[i + 1].name == caps[i].name;
        if (pair) {
            r1 += cell(QStringLiteral("th"), caps[i].name, kBox, QStringLiteral(" colspan=\"2\""));
            r2 += cell(QStringLiteral("th"), caps[i].units, kBox) + cell(QStringLiteral("th"), caps[i + 1].units, kBox);
            // The second caption of the pair has been written already.
            ++i;
        } else {
            r1 += cell(QStringLiteral("th"), caps[i].name, kBox);
            r2 += cell(QStringLiteral("th"), caps[i].units.isEmpty() ? QString() : QLatin1Char('[') + caps[i].units + QLatin1Char(']'), kBox);
        }
    }
    QString table = QStringLiteral("<table style=\"width:100%;border-collapse:collapse;text-align:center;\">") + r1
                    + QStringLiteral("</tr>") + r2 + QStringLiteral("</tr>");
    for (const XmlNode *record : records) {
        table += QStringLiteral("<tr>");
        // Goes by the captions, not by the record's own elements, so each row has the same columns
        // in the heading's order.
        for (size_t j = 0; j < caps.size(); ++j)
            table += recordCell(kid(record, caps[j].id), j == 0);
        table += QStringLiteral("</tr>");
    }
    // The label takes the first column's place, hence the sums start at caption 1. A missing
    // RECORDS_SUM leaves their cells empty.
    table += QStringLiteral("<tr>") + cell(QStringLiteral("td"), QStringLiteral("Итого:"), kBox + QStringLiteral("font-weight:bold;"));
    for (size_t j = 1; j < caps.size(); ++j)
        table += cell(QStringLiteral("td"), textOf(kid(sum, caps[j].id)), kBox + QStringLiteral("text-align:right;"));
    return table + QStringLiteral("</tr></table>");
}

QString countersTable(const XmlNode *d)
{
    // The three rows grow together, one cell each per counter and one per sign, so a cell added to
    // one row needs its match in the other two.
    const std::vector<const XmlNode *> counters = kids(one(d, QStringLiteral("WORKCOUNTERS")), QStringLiteral("COUNTER"));
    QString k1 = QStringLiteral("<tr><td></td>");
    QString k2 = QStringLiteral("<tr>") + cell(QStringLiteral("td"), QStringLiteral("T [ч]"), QStringLiteral("text-align:left;"));
    QString k3 = QStringLiteral("<tr>") + cell(QStringLiteral("td"), QStringLiteral("Q [Гкал]"), QStringLiteral("text-align:left;"));
    for (size_t n = 0; n < counters.size(); ++n) {
        k1 += cell(QStringLiteral("td"), value(counters[n], QStringLiteral("NAME")), QStringLiteral("padding:0 2mm;"));
        k2 += cell(QStringLiteral("td"), value(counters[n], QStringLiteral("VALUE")));
        k3 += cell(QStringLiteral("td"), value(counters[n], QStringLiteral("QVALUE")));
        if (n + 1 < counters.size()) {
            // The first counter is printed as the sum of the rest: three counters read "a = b +
            // c". No sign follows the last one.
            const QString sign = n == 0 ? QStringLiteral(" =") : QStringLiteral(" +");
            // An empty cell above the sign keeps the names over their values.
            k1 += QStringLiteral("<td></td>");
            k2 += cell(QStringLiteral("td"), sign);
            k3 += cell(QStringLiteral("td"), sign);
        }
    }
    return QStringLiteral("<table style=\"border-collapse:collapse;margin-top:3mm;text-align:center;\">") + k1
           + QStringLiteral("</tr>") + k2 + QStringLiteral("</tr>") + k3 + QStringLiteral("</tr></table>");
}

QString totalsAndLegend(const std::vector<Caption> &caps, const XmlNode *d, const XmlNode *sum)
{
    // Keeps the captions' order. The first of them gets no column of its own here: its place is
    // taken by the time and the labels, so the loops below start at 1.
    std::vector<Caption> totalled;
    std::copy_if(caps.begin(), caps.end(), std::back_inserter(totalled), [](const Caption &c) { return c.total; });
    // The outer table has one row of two cells, the totals with their notes on the left and the
    // legend on the right; the closing tags are written at the end of the function.
    QString t = QStringLiteral("<table style=\"width:100%;margin-top:3mm;\"><tr><td style=\"vertical-align:top;\">"
                               "<table style=\"border-collapse:collapse;text-align:center;\"><tr>");
    // Written without cell(), which would escape the line break tag.
    t += QStringLiteral("<th style=\"%1\">Нарастающим<br>итогом на:</th>").arg(kBox);
    for (size_t q = 1; q < totalled.size(); ++q)
        t += cell(QStringLiteral("th"),
                  totalled[q].name + (totalled[q].units.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(totalled[q].units)),
                  kBox);
    t += QStringLiteral("</tr>");
    const std::vector<const XmlNode *> totals = kids(one(d, QStringLiteral("TOTALS")), QStringLiteral("TOTAL"));
    for (const XmlNode *total : totals) {
        t += QStringLiteral("<tr>") + cell(QStringLiteral("td"), textOf(kid(total, QStringLiteral("Time"))), kBox);
        for (size_t q = 1; q < totalled.size(); ++q)
            t += cell(QStringLiteral("td"), textOf(kid(total, totalled[q].id)), kBox + QStringLiteral("text-align:right;"));
        t += QStringLiteral("</tr>");
    }
    t += QStringLiteral("<tr>") + cell(QStringLiteral("td"), QStringLiteral("Итого:"), kBox + QStringLiteral("font-weight:bold;"));
    for (size_t q = 1; q < totalled.size(); ++q)
        t += cell(QStringLiteral("td"), textOf(kid(sum, totalled[q].id)), kBox + QStringLiteral("text-align:right;"));
    t += QStringLiteral("</tr></table>");
    for (const XmlNode *note : kids(one(d, QStringLiteral("TOTALS")), QStringLiteral("NOTE")))
        t += cell(QStringLiteral("div"), textOf(note), QStringLiteral("margin-top:1mm;"));
    t += QStringLiteral("</td><td style=\"vertical-align:top;padding-left:5mm;\"><table>");
    // The marks and their meanings are fixed text, decoded with fromUtf8(), so this source has to
    // stay in UTF-8.
    static const char *const legend[][2] = {{"(<)", "параметр < min"},  {"(>)", "параметр > max"},
                                            {"(X)", "обрыв датчика"},   {"(T)", "delta_t < min"},
                                            {"(R)", "перезапуск"},      {"(C)", "коррекция часов"},
                                            {"(#)", "электропитание"},  {"(E)", "функц.отказ"}};
    for (const auto &mark : legend)
        t += QStringLiteral("<tr>")
             + cell(QStringLiteral("td"), QString::fromUtf8(mark[0]) + QChar(0xa0) + QString::fromUtf8(mark[1]))
             + QStringLiteral("</tr>");
    return t + QStringLiteral("</table></td></tr></table>");
}

} // namespace

QString htmlStaticPage(const QString &protocolXml)
{
    // Owns all the nodes: `h`, `d`, `records` and `sum` point into it, so it has to outlive their
    // use.
    const XmlNode root = parseProtocol(protocolXml);
    const XmlNode *h = one(&root, QStringLiteral("AV_HEADER"));
    const XmlNode *d = one(&root, QStringLiteral("AV_DATA"));
    // Without a header or data there is no page, and the caller gets an empty string. Other
    // missing sections only leave their tables without rows or values.
    if (!h || !d)
        return QString();
    const std::vector<const XmlNode *> records = kids(one(d, QStringLiteral("RECORDS")), QStringLiteral("RECORD"));
    const XmlNode *sum = one(d, QStringLiteral("RECORDS_SUM"));
    // Needs the records first, to settle the alternative IDs. Both tables of totals then use the
    // same list, so they read RECORDS_SUM by the same names as the record columns.
    const std::vector<Caption> caps = captions(one(d, QStringLiteral("RECORDS_CAP")), records);
    // At most the A4 width the renderer draws, narrower where the reader's page is (an
    // office program's page has its own margins).
    QString page = QStringLiteral("<div id=\"AVPage\" style=\"max-width:210mm;padding:10mm;"
                                  "box-sizing:border-box;font-family:Arial,sans-serif;font-size:9pt;\">"
                                  "<style>table{font-size:9pt;font-family:Arial,sans-serif;}</style>");
    page += headBlock(h) + recordsTable(caps, records, sum) + countersTable(d) + totalsAndLegend(caps, d, sum);
    page += cell(QStringLiteral("div"), value(h, QStringLiteral("DATATO")) + QStringLiteral("\u00a0Подпись ________________________"),
                 QStringLiteral("margin-top:5mm;"));
    return page + QStringLiteral("</div>");
}

} // namespace reports
