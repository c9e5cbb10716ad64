#pragma once
// Statements of dumps the test builds and damages: the demo's Dravel and KM-5 dumps and
// an SA-94 meter's year, decoded into the fixture's folder, a dump's records edited by
// date, and the statement's figures read back (the table's "Итого" row, the readings
// block's rows, the time balance's hours).
#include "platform/numformat.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/decodestate.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/testsupport/dumpmutants.h"
#include "workstation/archives/testsupport/fakeschemes.h"
#include "workstation/reports/dumpreportfacts.h"
#include "workstation/reports/tests/statements/statementfixture.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace reports::testing {

namespace col = archives::tablecolumn;

// The statement columns the damage tests total: Q, M1, M2, V1, V2, Tp.
constexpr int kTotalColumns[6] = {col::Q, col::M1, col::M2, col::V1, col::V2, col::Tp};

// The dumps the simulators give (archives/testsupport/dumpmutants.h), made once: the
// demo's first Dravel and its KM-5 (scripts/demo.d/meters.scn), a heating season from
// 01.10.25 to 20.01.26, newest record first; an SA-94 meter (model letter A) read a year
// after its season began (14.03.21 to 14.03.22), its records stored oldest first.
inline QByteArray demoDravelDump()
{
    static const QByteArray dump = archives::testing::DemoDravelDump();
    return dump;
}
inline QByteArray demoKm5Dump()
{
    static const QByteArray dump = archives::testing::DemoKm5Dump();
    return dump;
}
inline QByteArray sa94YearDump()
{
    static const QByteArray dump = archives::testing::Sa94YearDump();
    return dump;
}

// The numbers of a line of totals ("247,6283 8562,1 ..."), NaN for a text that is none.
inline std::vector<double> totalsNumbers(const std::string &totals)
{
    std::vector<double> out;
    for (const QString &t : QString::fromStdString(totals).split(QLatin1Char(' '))) {
        double v = std::nan("");
        numfmt::parseFloat(t, v);
        out.push_back(v);
    }
    return out;
}

// A dump's records of a section, found by their date and hour.
struct DumpEditor {
    QByteArray bytes;
    static uint32_t u32(const QByteArray &b, int at)
    {
        uint32_t v;
        std::memcpy(&v, b.constData() + at, 4);
        return v;
    }
    int offset(int section) const { return int(u32(bytes, 32 + 8 * section)); }
    int count(int section) const { return int(u32(bytes, 36 + 8 * section)); }
    int recordAt(int section, int r) const { return offset(section) + 512 * r; }
    // File position of the record of that stamp, -1 when there is none.
    int find(int section, int day, int month, int year, int hour = 24) const
    {
        for (int r = 0; r < count(section); ++r) {
            const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + recordAt(section, r));
            if (p[0] == day && p[1] == month && p[2] == year && p[3] == hour)
                return recordAt(section, r);
        }
        return -1;
    }
    float floatAt(int at) const
    {
        float v;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    }
    void setFloat(int at, float v) { std::memcpy(bytes.data() + at, &v, 4); }
    void setByte(int at, int value) { bytes[at] = char(value); }
    // Offset in a record of column col of heat system 1.
    static int field(int col) { return archives::fieldOffset(col, 0); }
};

// Spoils each record (section, day, month, year) of a dump: its day byte, or the whole
// record.
inline std::function<void(DumpEditor &)> SpoiltRecords(std::vector<std::tuple<int, int, int, int>> records,
                                                       bool whole)
{
    return [records, whole](DumpEditor &d) {
        for (const auto &[section, day, month, year] : records) {
            const int at = d.find(section, day, month, year);
            ASSERT_GE(at, 0);
            if (whole)
                d.bytes.replace(at, 512, QByteArray(512, '\xff'));
            else
                d.setByte(at, 32);
        }
    };
}

// The amounts of the grid row dated `date` (with `time`, any where empty), as they print,
// in the order of kTotalColumns; empty where there is no such row.
inline QStringList rowAmounts(const ReportGrid &g, const QString &date, const QString &time = QString())
{
    QStringList out;
    for (int r = 0; r < g.rowCount() && out.isEmpty(); ++r)
        if (g.cell(Cell{r, col::Date}) == date && (time.isEmpty() || g.cell(Cell{r, col::Time}) == time))
            for (int c : kTotalColumns)
                out << g.cell(Cell{r, c}).section(QLatin1Char('/'), 0, 0).trimmed();
    return out;
}

// The demo's dump without the records of `section` whose rows end on `day` (a daily
// record's row, 24:00, ends on its own day: its time reads 23:00).
inline QByteArray withoutRecordsOf(const QByteArray &dump, int section, const QDate &day)
{
    archives::testing::MutantDump d = archives::testing::MutantDump::of(dump);
    auto &records = d.sections[size_t(section)];
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&day](const archives::testing::MutantRecord &r) {
                                     return QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(r), Qt::UTC)
                                                .date()
                                         == day;
                                 }),
                  records.end());
    return d.build();
}

// Damages `dump` with `kind` at the first record of `section` whose time `isIt`.
inline QByteArray withMutantWhere(const QByteArray &dump, int section, const std::function<bool(const QDateTime &)> &isIt,
                           archives::testing::MutantKind kind)
{
    archives::testing::MutantCase c;
    c.damaged = archives::testing::MutantDump::of(dump);
    c.section = section;
    const std::vector<archives::testing::MutantRecord> &records = c.damaged.sections[size_t(section)];
    c.oldestFirst = archives::testing::MutantRecordTime(records.front()) < archives::testing::MutantRecordTime(records.back());
    for (size_t i = 0; i < records.size(); ++i) {
        if (isIt(QDateTime::fromMSecsSinceEpoch(archives::testing::MutantRecordTime(records[i]), Qt::UTC))) {
            std::mt19937 random(1);
            archives::testing::DamageMutant(c, i, kind, random);
            return c.damaged.build();
        }
    }
    ADD_FAILURE() << "no such record";
    return dump;
}

// Damages `dump` with `kind` at the record of `day` of `section`.
inline QByteArray withMutant(const QByteArray &dump, int section, const QDate &day, archives::testing::MutantKind kind)
{
    return withMutantWhere(dump, section, [&day](const QDateTime &t) { return t.date() == day; }, kind);
}

// The time balance's terms ("Тотч.", "Тнараб.", "Тсб.пит." ...) as printed under their names.
inline std::vector<double> balanceTerms(const StatementDocument &doc)
{
    std::vector<double> terms;
    const StatementLabel *first = nullptr;
    for (const StatementLabel &l : doc.LabelSlots)
        if (l.Caption == QStringLiteral("Тотч. = "))
            first = &l;
    if (!first)
        return terms;
    std::vector<const StatementLabel *> line;
    for (const StatementLabel &l : doc.LabelSlots)
        if (l.Band == first->Band && l.Top == first->Top + 16)
            line.push_back(&l);
    std::sort(line.begin(), line.end(), [](const StatementLabel *a, const StatementLabel *b) { return a->Left < b->Left; });
    for (const StatementLabel *l : line) {
        double v = -1;
        numfmt::parseFloat(l->Caption.section(QLatin1Char(' '), 0, 0), v);
        terms.push_back(v);
    }
    return terms;
}

class DumpStatements : public StatementFixture {
protected:
    // Decodes `dump` (a file named `name`) into a folder of its own and opens heat system
    // 1's table of `kind`.
    void decode(const QByteArray &dump, const QString &name, ReportKind kind)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(dump) == dump.size());
        f.close();
        archives::testing::FakeSchemes decodeSchemes;
        decodeState_ = archives::ArchiveDecodeState();
        archives::ArchiveDecodeContext context(tables_, decodeSchemes);
        // As the workstation decodes: the documents print from the rows the decoder wrote.
        context.decoded = &decoded_;
        const archives::DecodeResult r = archives::ConvertArchiveDump(
            decodeState_, context, path, dir.filePath(QStringLiteral("Temp/%1").arg(++decodings_)));
        ASSERT_TRUE(r.ok()) << r.reason.toStdString();
        w.setDumpFacts([this] { return reportFactsOf(decodeState_, QString()); });
        w.keepDecodedDump(tables_.ArchiveTablePaths, decoded_.rows());
        openKind(kind);
    }
    // The statement of heat system 1 from `from` to `to`, Q, M1, M2, V1, V2 and Tp shown:
    // 0 when it was made.
    int statement(const QString &from, const QString &to)
    {
        showColumns({col::Date, col::Q, col::M1, col::M2, col::M1MinusM2, col::V1, col::V2, col::Tp, col::Faults});
        return run(from, to);
    }
    // The "Итого" row of the statement's table: Q, M1, M2, V1, V2, Tp.
    std::string tableTotals() const
    {
        const ReportGrid &g = w.grid(GridId::Report);
        QStringList out;
        for (int c : kTotalColumns)
            out << g.cell(Cell{g.rowCount() - 1, c});
        return out.join(QLatin1Char(' ')).toStdString();
    }
    // The sums of the period's rows (not their total rows) of Q, M1, M2, V1, V2, Tp: the
    // value before the slash, none for " ----"; each with the most decimals its cells
    // print (at least four: an SA-94's Q prints five).
    std::string rowSums() const
    {
        const ReportGrid &g = w.grid(GridId::Report);
        double sums[6] = {};
        int decimals[6] = {4, 4, 4, 4, 4, 4};
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r) {
            if (g.cell(Cell{r, col::Time}) == QStringLiteral("Итого"))
                continue;
            int i = 0;
            for (int c : kTotalColumns) {
                const QString text = g.cell(Cell{r, c}).section(QLatin1Char('/'), 0, 0).trimmed();
                double v = 0;
                if (numfmt::parseFloat(text, v)) {
                    sums[i] += v;
                    if (text.contains(QLatin1Char(',')))
                        decimals[i] = std::max(decimals[i], int(text.size() - text.indexOf(QLatin1Char(',')) - 1));
                }
                ++i;
            }
        }
        QStringList out;
        for (int i = 0; i < 6; ++i)
            out << numfmt::formatFloat(QStringLiteral("0.") + QString(decimals[i], QLatin1Char('0')), sums[i]);
        return out.join(QLatin1Char(' ')).toStdString();
    }
    // The statement's rows of the period: date and time.
    QStringList periodRows() const
    {
        const ReportGrid &g = w.grid(GridId::Report);
        QStringList out;
        for (int r = w.period().begin; r >= 0 && r <= w.period().end; ++r)
            out << g.cell(Cell{r, col::Date}) + QLatin1Char(' ') + g.cell(Cell{r, col::Time});
        return out;
    }
    // The readings block ("Показания интеграторов") row by row, each row's cells
    // separated by " | ", the columns Q, M1, M2, V1, V2, Тр.
    QStringList readingsRows() const
    {
        const StatementLabel *heading = label(QStringLiteral("Показания интеграторов:"));
        if (!heading)
            return {};
        const int captionsTop = heading->Top + 32;
        std::vector<int> lefts;
        for (const char *caption : {"Дата", "Время", "Q, Гкал", "M1, Тонн", "M2, Тонн", "V1, м3", "V2, м3", "Тр, час"})
            for (const StatementLabel &l : doc().LabelSlots)
                if (l.Top == captionsTop && l.Caption == QString::fromUtf8(caption))
                    lefts.push_back(l.Left);
        QStringList rows;
        for (int top = captionsTop + 16;; top += 16) {
            QStringList cells;
            bool any = false;
            for (int left : lefts) {
                QString value;
                for (const StatementLabel &l : doc().LabelSlots)
                    if (l.Top == top && l.Left == left) {
                        value = l.Caption;
                        any = true;
                    }
                cells << value;
            }
            if (!any)
                break;
            rows << cells.join(QStringLiteral(" | "));
            if (cells.value(0) == QStringLiteral("Итого"))
                break;
        }
        return rows;
    }
    // The "Итого" row of the readings block: Q, M1, M2, V1, V2, Тр.
    std::string readingsTotals() const
    {
        const QStringList rows = readingsRows();
        return rows.isEmpty() ? std::string() : rows.last().split(QStringLiteral(" | ")).mid(2).join(QLatin1Char(' ')).toStdString();
    }
    // The hours of the time balance's "Тотч." term.
    double balanceHours() const
    {
        const StatementLabel *term = labelStarting(QStringLiteral("Тотч. = "));
        if (!term)
            return -1;
        for (const StatementLabel &l : doc().LabelSlots) {
            if (l.Top == term->Top + 16 && l.Caption.endsWith(QStringLiteral(" = "))) {
                double v = -1;
                numfmt::parseFloat(l.Caption.chopped(3).trimmed(), v);
                return v;
            }
        }
        return -1;
    }

    // What a statement just made shows: its table's totals (an hourly one's: the sums of
    // its rows), its readings block's, its rows, the readings block's first row (the
    // period's end) and the time balance's hours.
    struct Figures {
        std::vector<double> table, readings;
        QStringList rows;
        QString endReadings;
        double hours = 0;
    };
    Figures statementFigures(ReportKind kind) const
    {
        Figures f;
        f.table = totalsNumbers(kind == ReportKind::Hourly ? rowSums() : tableTotals());
        f.readings = totalsNumbers(readingsTotals());
        f.rows = periodRows();
        f.endReadings = readingsRows().value(0);
        f.hours = balanceHours();
        return f;
    }

    archives::ArchiveDecodeState decodeState_;
    archives::DecodedTables decoded_;
    int decodings_ = 0;
};

} // namespace reports::testing
