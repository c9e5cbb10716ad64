// The catalogue rows added at every start: what a new database holds, which old rows
// are corrected, and that a second start changes nothing.
#include "dbfixture.h"

#include "database/seedrows.h"

namespace {

// The field order here fixes the form of the expected lines, in which the values are joined by
// bars. Sorting by key makes the comparison independent of the order in which rows were stored.
const char *const SchemeColumns =
    "SELECT \"индекс\", \"КодСхемы\", \"Цифровое\", \"Название\", \"число расходов\", "
    "\"число температур\", \"число давлений\", \"счет тепла\", \"Формула\" "
    "FROM \"КодыСхем\" ORDER BY \"индекс\"";
const char *const DeviceTypeColumns =
    "SELECT \"Код\", \"Тип прибора\" FROM \"Тип прибора\" ORDER BY \"Код\"";

// Turns UTF-8 literals into the list form that rows() returns, so that expected and actual rows
// can be compared directly.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// The rows as the four seeds are appended (индекс = position).
const QStringList SeededSchemes = lines({
    "1|М[3зв]|23|Закрытая трехпоточная|3|3|3|1|Q=M1*(h1-h2), M2, Mп",
    "2|М[2зв]|24|Закрытая двухпоточная|2|2|2|1|Q=M1*(h1-h2)",
    "3|М[3вп]|25|Закрытая трехпоточная|3|3|3|1|Q=M1*(h1-h2)+Mп*(h2-hx)",
    "4|М[1з]|16|Закрытая однопоточная|1|2|2|1|Q=M1*(h1-h2)",
});

} // namespace

// The tests replace a catalogue with chosen rows through setSchemes() or setDeviceTypes(), then
// let expectSeeded() run the seeding twice. The first run must give the expected rows, the second
// must change nothing in the whole database.
class DispatcherDbSeeding : public DbFixture {
protected:
    void seed()
    {
        // The call under test gets a named connection object, and its error text is shown on
        // failure. A failed ASSERT leaves only this method, so the caller still goes on to its own
        // checks.
        QSqlDatabase connection = db();
        QString error;
        ASSERT_TRUE(dispatcherdb::ensureSchemaAndSeed(connection, &error)) << error.toStdString();
    }

    // Every row of every table, and the key counters.
    QStringList dump()
    {
        // The internal tables are not filtered out here, so sqlite_sequence is dumped too. A
        // second start that used up a key number without leaving a row would be noticed.
        QStringList out;
        for (const QString &table :
             rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
            out << QStringLiteral("== ") + table;
            out << rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        }
        return out;
    }

    // A scheme catalogue holding just these rows: {индекс, code, digital, name, formula}.
    void setSchemes(const std::vector<std::tuple<int, const char *, int, const char *, const char *>> &schemes)
    {
        // Deleting the rows alone would keep the old key counter. With sqlite_sequence emptied as
        // well, numbering goes on from the highest key inserted below: after a single row with key
        // 1, the next row gets 2.
        run(QStringLiteral("DELETE FROM \"КодыСхем\""));
        run(QStringLiteral("DELETE FROM sqlite_sequence"));
        // The three counts and the heat flag are always written as 1, 1, 1, 0. The seed rows have
        // other values there, so an expected line shows whether a row was kept or freshly added.
        for (const auto &[index, code, digital, name, formula] : schemes) {
            run(QStringLiteral("INSERT INTO \"КодыСхем\" (\"индекс\", \"КодСхемы\", \"Цифровое\", "
                               "\"Название\", \"число расходов\", \"число температур\", "
                               "\"число давлений\", \"счет тепла\", \"Формула\") "
                               "VALUES (?, ?, ?, ?, 1, 1, 1, 0, ?)"),
                {index, QString::fromUtf8(code), digital, QString::fromUtf8(name),
                 QString::fromUtf8(formula)});
        }
    }

    void setDeviceTypes(const std::vector<std::pair<int, const char *>> &types)
    {
        // As in setSchemes(), the counter is cleared with the rows, so that new codes depend only
        // on the types given here.
        run(QStringLiteral("DELETE FROM \"Тип прибора\""));
        run(QStringLiteral("DELETE FROM sqlite_sequence"));
        for (const auto &[code, name] : types)
            run(QStringLiteral("INSERT INTO \"Тип прибора\" (\"Код\", \"Тип прибора\") VALUES (?, ?)"),
                {code, QString::fromUtf8(name)});
    }

    // Seeds, checks `table`, seeds again and checks that nothing changed.
    void expectSeeded(const char *query, const QStringList &expected)
    {
        seed();
        EXPECT_EQ(rows(QString::fromUtf8(query)), expected);
        // The dump is taken after the first seeding, so the corrections and additions of that run
        // are allowed and any later change is not.
        const QStringList once = dump();
        seed();
        EXPECT_EQ(dump(), once) << "a second start changed the database";
    }
};

TEST_F(DispatcherDbSeeding, NewDatabaseHoldsTheSeedRowsAndFamilies)
{
    // seed() is not called first: the rows must already be there in the database the fixture
    // provides.
    EXPECT_EQ(rows(QString::fromUtf8(SchemeColumns)), SeededSchemes);
    EXPECT_EQ(rows(QString::fromUtf8(DeviceTypeColumns)),
              lines({"1|Дравел", "2|КМ-5", "3|ТЭМ-106", "4|Верилон-ВК", "5|SA-94", "6|ВИС.Т"}));
    // The remaining eight of the ten tables must be empty, as seeding fills only the two
    // catalogues.
    for (const char *table : {"Список_счетчиков", "Сост_сч", "Счетчики", "КодыСистем",
                              "Message_Dravel", "Список_ИБ", "Список_РВЛ", "Config"}) {
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(table))),
                  QStringList{QStringLiteral("0")})
            << table;
    }
}

TEST_F(DispatcherDbSeeding, SeedingTwiceLeavesTheDumpIdentical)
{
    // The starting point is the new database itself, so even the first extra seeding must change
    // nothing.
    const QStringList created = dump();
    seed();
    EXPECT_EQ(dump(), created);
    seed();
    EXPECT_EQ(dump(), created);
}

TEST_F(DispatcherDbSeeding, ExistingSeedCodesAreKeptAsTheyAre)
{
    // The same code in other letter case is the same code: nothing is added for it.
    setSchemes({{1, "М[3зв]", 99, "Своя", "F1"}, {2, "м[2ЗВ]", 98, "Своя", "F2"}});
    // Both present rows keep their own digital code, name, counts and formula, and only the two
    // missing seeds follow, as 3 and 4. Letter case must be ignored for Cyrillic too, which
    // SQLite's built-in NOCASE comparison does not do, as it folds only ASCII letters.
    expectSeeded(SchemeColumns, lines({
                                    "1|М[3зв]|99|Своя|1|1|1|0|F1",
                                    "2|м[2ЗВ]|98|Своя|1|1|1|0|F2",
                                    "3|М[3вп]|25|Закрытая трехпоточная|3|3|3|1|Q=M1*(h1-h2)+Mп*(h2-hx)",
                                    "4|М[1з]|16|Закрытая однопоточная|1|2|2|1|Q=M1*(h1-h2)",
                                }));
}

TEST_F(DispatcherDbSeeding, LatinLetterMakesAnotherCode)
{
    // Latin M where the seed has a Cyrillic М: the seed row is added beside it.
    setSchemes({{1, "M[3\u0437\u0432]", 23, "Латинская", "F"}});
    // The two codes look alike on screen but differ in their first character, so none of the four
    // seeds counts as present. They are added in seed order with keys 2 to 5, and the Latin row
    // stays untouched.
    expectSeeded(SchemeColumns, lines({
                                    "1|M[3зв]|23|Латинская|1|1|1|0|F",
                                    "2|М[3зв]|23|Закрытая трехпоточная|3|3|3|1|Q=M1*(h1-h2), M2, Mп",
                                    "3|М[2зв]|24|Закрытая двухпоточная|2|2|2|1|Q=M1*(h1-h2)",
                                    "4|М[3вп]|25|Закрытая трехпоточная|3|3|3|1|Q=M1*(h1-h2)+Mп*(h2-hx)",
                                    "5|М[1з]|16|Закрытая однопоточная|1|2|2|1|Q=M1*(h1-h2)",
                                }));
}

TEST_F(DispatcherDbSeeding, OpenOneFlowSchemeIsCorrected)
{
    // "M[1о]": Latin M, Cyrillic о. "M[1]": all Latin.
    struct Case {
        const char *name;
        std::vector<std::tuple<int, const char *, int, const char *, const char *>> before;
        QStringList after; // rows 10 and up; the four seeds come first
    };
    // Correction touches the code, the name and the formula; the digital code and the counts stay,
    // as 17, 18 and 1|1|1|0 show. Under the code M[1о] a name other than the closed one is kept,
    // while a row renamed from M[1] also gets the new name. The last case shows that m[1] matches
    // in small letters too, and that two rows may end with the same code.
    const Case cases[] = {
        {"closed name and formula",
         {{10, "M[1\u043E]", 17, "Закрытая однопоточная", "Q=M1*(h1-h2)"}},
         lines({"10|M[1о]|17|Открытая однопоточная|1|1|1|0|Q=M1*(h1-hx)"})},
        {"own name kept, formula corrected",
         {{10, "M[1\u043E]", 17, "Особая", "Q=M1*(h1-h2)"}},
         lines({"10|M[1о]|17|Особая|1|1|1|0|Q=M1*(h1-hx)"})},
        {"old code renamed",
         {{10, "M[1]", 17, "Старая", "Q=M1*h1"}},
         lines({"10|M[1о]|17|Открытая однопоточная|1|1|1|0|Q=M1*(h1-hx)"})},
        {"both codes end as M[1о]",
         {{10, "M[1\u043E]", 17, "Закрытая однопоточная", "Q=M1*(h1-h2)"},
          {11, "m[1]", 18, "Старая", "Q"}},
         lines({"10|M[1о]|17|Открытая однопоточная|1|1|1|0|Q=M1*(h1-hx)",
                "11|M[1о]|18|Открытая однопоточная|1|1|1|0|Q=M1*(h1-hx)"})},
    };
    // The seed codes in the rows' UTF-8 form, alive for the whole test.
    std::vector<QByteArray> seedCodes;
    // setSchemes() takes plain char pointers, so the converted codes need an owner. The pointers
    // are taken only after this loop, when the vector no longer grows.
    for (const auto &seed : dispatcherdb::SchemeSeedRows)
        seedCodes.push_back(seed.code.toUtf8());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto before = c.before;
        for (int i = 0; i < int(dispatcherdb::SchemeSeedRows.size()); ++i) {
            const auto &s = dispatcherdb::SchemeSeedRows[i];
            // The seeds are put in front with keys 1 to 4, in their own order. With all of them
            // present, seeding has nothing to add, and any difference comes from the correction.
            before.insert(before.begin() + i, {i + 1, seedCodes[size_t(i)].constData(), s.digital, s.name, s.formula});
        }
        setSchemes(before);
        // The first four expected lines are read back before seeding, not taken from
        // SeededSchemes, because setSchemes() has stored 1, 1, 1, 0 in their count fields. Seeding
        // must leave them so.
        QStringList expected = rows(QString::fromUtf8(SchemeColumns)).mid(0, 4);
        expected << c.after;
        expectSeeded(SchemeColumns, expected);
    }
}

TEST_F(DispatcherDbSeeding, DeviceTypes)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, const char *>> before;
        QStringList after;
    };
    // A missing name gets its usual code if that is free, otherwise the next number after the
    // highest. In the third case 5 is held by another type: Верилон-ВК takes 4, SA-94 gets 5 + 1 =
    // 6, and ВИС.Т, whose 6 is now taken, gets 7. In the second, sa-94 already exists as 9, so 5
    // stays unused. In the first, removing ВЕРИЛОН frees 4 for the new name, while the absent КМ-5
    // and ТЭМ-106 are not added.
    const Case cases[] = {
        {"old Верилон goes, missing names get 4, 5, 6",
         {{1, "Дравел"}, {4, "ВЕРИЛОН"}},
         lines({"1|Дравел", "4|Верилон-ВК", "5|SA-94", "6|ВИС.Т"})},
        {"an existing name keeps its code, in any letter case",
         {{2, "КМ-5"}, {9, "sa-94"}},
         lines({"2|КМ-5", "4|Верилон-ВК", "6|ВИС.Т", "9|sa-94"})},
        {"a code held by another type: the name is numbered instead",
         {{1, "Дравел"}, {5, "Другой"}},
         lines({"1|Дравел", "4|Верилон-ВК", "5|Другой", "6|SA-94", "7|ВИС.Т"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setDeviceTypes(c.before);
        expectSeeded(DeviceTypeColumns, c.after);
    }
}
