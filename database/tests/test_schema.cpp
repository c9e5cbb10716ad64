// The tables and fields of a new database, the types they are kept in, and the links
// between the object list and its detail tables.
#include "dbfixture.h"

#include <map>

namespace {

// Splits at the commas and trims nothing, because a field name may contain spaces, as "Координата
// X" does. The lists must therefore have no space after a comma.
QStringList split(const char *names)
{
    return QString::fromUtf8(names).split(QLatin1Char(','));
}

// Field lists written out from the documented tables, in stored order.
const std::map<QString, QStringList> &documentedTables()
{
    // Built once, on the first call, so the returned reference stays valid for the whole run. The
    // map orders the tables by name, not by creation; only the fields within a table keep their
    // stored order.
    static const std::map<QString, QStringList> tables = {
        {QStringLiteral("Список_счетчиков"),
         split("Код_сч,Улица,Дом,Комментарий,Number,Nk,Telephon,отключен,Координата X,"
               "Координата Y,Type,ТСистема,Абонент,Группа,ComPort,Protocol,IPadr,MACadr,"
               "TcpPort,ArhivRate,ZUNETadr,Modem,IpProtocol")},
        {QStringLiteral("Сост_сч"),
         split("код_сч,дата,время,сбои_обмена,ошибки,W,G1,G2,G3,G4,t1,t2,t3,t4,P1,P2,P3,P4,"
               "Wmin,Wmax,G1min,G1max,G2min,G2max,G3min,G3max,G4min,G4max,t1min,t1max,"
               "t2min,t2max,t3min,t3max,t4min,t4max,P1min,P1max,P2min,P2max,P3min,P3max,"
               "P4min,P4max,G1dn,G1dv,G2dn,G2dv,G3dn,G3dv,G4dn,G4dv,t1dn,t1dv,t2dn,t2dv,"
               "t3dn,t3dv,t4dn,t4dv,P1dn,P1dv,P2dn,P2dv,P3dn,P3dv,P4dn,P4dv,Q,M1,M2,M3,"
               "Gm1,Gm2,Gm3,Gm4,мониторинг,ErrorIB,V1,V2,V3,FrequenceSend,NeedSend,"
               "OrganizationINN,OrganizationName,TypeObject,FiasId,AddressObject,TypeResurs,"
               "NumEntranceBuilding,LastSendError,CoordLat,CoordLon,LastSendDateTime")},
        {QStringLiteral("Счетчики"),
         split("код_счетчика,G1,G2,G3,тип_G1,тип_G2,тип_G3,Ду_G1,Ду_G2,Ду_G3,индекс,"
               "канал_t1,канал_t2,канал_t3,канал_t4,ист_t1,ист_t2,ист_t3,ист_t4,P1,P2,P3,"
               "канал_P1,канал_P2,канал_P3,I_ind1,I_ind2,I_ind3,adr_RVL_1,adr_RVL_2,"
               "adr_RVL_3,adr_RVL_4,adr_RVL_5,adr_RVL_6")},
        {QStringLiteral("КодыСхем"),
         split("индекс,КодСхемы,Цифровое,Название,число расходов,число температур,"
               "число давлений,счет тепла,Формула")},
        {QStringLiteral("КодыСистем"), split("Код,Кодсистемы,Коммент")},
        {QStringLiteral("Тип прибора"), split("Код,Тип прибора")},
        {QStringLiteral("Message_Dravel"),
         split("Код,Код события,Наименование события,Примечание,Принадлежность")},
        {QStringLiteral("Список_ИБ"),
         split("Код,Номер_головы,Ду,Gmin,Gmax,Ки,связь,обрыв_терм,зашкал,катушка,пусто,"
               "Комментарий,Состояние1,Состояние0,Контроль,Улица,Дом,Number,Индекс,Значение,"
               "ComPort,Protocol,Modem,IPadr,TcpPort,Telephon,IpProtocol")},
        {QStringLiteral("Список_РВЛ"),
         split("Код,Number,Индекс,Cmd,Adr,Sost,Proc,Upr,Улица,Дом,ComPort,Protocol,Modem,"
               "IPadr,TcpPort,Telephon,ZUNETadr")},
        {QStringLiteral("Config"), split("Код,Приборы")},
    };
    return tables;
}

} // namespace

// Adds one helper for reading a table's fields back from the database, so that the tests compare
// what SQLite really holds with the lists above.
class DispatcherDbSchema : public DbFixture {
protected:
    // PRAGMA table_info: name -> declared type, plus the key field.
    QStringList columns(const QString &table, QString *key = nullptr,
                        std::map<QString, QString> *types = nullptr)
    {
        QSqlQuery q = run(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"),
                          {table});
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            if (types)
                (*types)[q.value(0).toString()] = q.value(1).toString();
            // pk is 0 for an ordinary field and otherwise the field's position in the primary key,
            // counted from 1. The test for 1 thus picks the first key field, and *key stays
            // unchanged if the table has none.
            if (key && q.value(2).toInt() == 1)
                *key = q.value(0).toString();
        }
        return names;
    }
};

TEST_F(DispatcherDbSchema, TenTablesWithTheDocumentedFieldsInOrder)
{
    // The name filter drops SQLite's internal tables, such as sqlite_sequence, which appears as
    // soon as a table uses AUTOINCREMENT.
    QStringList userTables = rows(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    // Both lists are sorted the same way, so the order in which the tables were created does not
    // matter.
    userTables.sort();
    QStringList expected;
    for (const auto &entry : documentedTables())
        expected << entry.first;
    expected.sort();
    EXPECT_EQ(userTables, expected);

    // Here the order does count: the lists are compared position by position, so a moved field
    // fails just as a missing one does.
    for (const auto &[table, fields] : documentedTables())
        EXPECT_EQ(columns(table), fields) << table.toStdString();
}

TEST_F(DispatcherDbSchema, KeysAndTypes)
{
    // numberedByDatabase tells whether SQLite hands out the key. The two detail tables have false
    // because their key is the code of the object they belong to.
    struct KeyCase {
        const char *table;
        const char *key;
        bool numberedByDatabase;
    };
    const KeyCase keys[] = {
        {"Список_счетчиков", "Код_сч", true}, {"Сост_сч", "код_сч", false},
        {"Счетчики", "код_счетчика", false},  {"КодыСхем", "индекс", true},
        {"КодыСистем", "Код", true},          {"Тип прибора", "Код", true},
        {"Message_Dravel", "Код", true},      {"Список_ИБ", "Код", false},
        {"Список_РВЛ", "Код", false},         {"Config", "Код", false},
    };
    for (const KeyCase &k : keys) {
        const QString table = QString::fromUtf8(k.table);
        QString key;
        columns(table, &key);
        EXPECT_EQ(key, QString::fromUtf8(k.key)) << k.table;
        // SQLite keeps the text of each CREATE TABLE, and the word AUTOINCREMENT can be seen only
        // there, since table_info does not report it. value(0) gives an empty string if the table
        // is missing.
        const QString sql = rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"),
                                 {table}).value(0);
        EXPECT_EQ(sql.contains(QLatin1String("AUTOINCREMENT")), k.numberedByDatabase) << k.table;
    }

    // One field of each original type, and how SQLite keeps it.
    struct TypeCase {
        const char *table;
        const char *field;
        const char *declared;
    };
    // The declared text is compared, not the behaviour: SQLite does not enforce a length such as
    // the 20 in VARCHAR(20).
    const TypeCase types[] = {
        {"Список_счетчиков", "Number", "INTEGER"},    // Long
        {"Список_счетчиков", "Дом", "VARCHAR(20)"},   // Text(20)
        {"Сост_сч", "LastSendDateTime", "VARCHAR(255)"},
        {"Счетчики", "тип_G1", "VARCHAR(1)"},
        {"Сост_сч", "W", "REAL"},                     // Double
        {"Сост_сч", "дата", "DATETIME"},              // Date/Time
        {"Сост_сч", "NeedSend", "BOOLEAN"},           // Yes/No
        {"КодыСхем", "Цифровое", "INTEGER"},          // Byte
    };
    for (const TypeCase &t : types) {
        std::map<QString, QString> declared;
        columns(QString::fromUtf8(t.table), nullptr, &declared);
        // The map's operator adds an empty string for a field that does not exist, so a missing
        // field shows up as a failed comparison.
        EXPECT_EQ(declared[QString::fromUtf8(t.field)], QString::fromUtf8(t.declared))
            << t.table << "." << t.field;
    }
}

TEST_F(DispatcherDbSchema, ByteAndYesNoFieldsHoldOnlyTheirValues)
{
    QSqlQuery q(db());
    // One prepared statement serves both tries, and only the second value is bound anew. The
    // allowed range is 0 to 255, so 256 and -1 are the nearest values outside it, one on each
    // side.
    q.prepare(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\") VALUES (?, ?)"));
    q.bindValue(0, QStringLiteral("X"));
    q.bindValue(1, 256);
    EXPECT_FALSE(q.exec()) << "a Byte field took 256";
    q.bindValue(1, -1);
    EXPECT_FALSE(q.exec()) << "a Byte field took -1";

    // A Yes/No field written empty reads No, like the original file's fields.
    run(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"отключен\") VALUES (?, ?)"),
        {1234, QVariant()});
    // A null was bound, and a plain SELECT gives 0, so the database itself put the value in and a
    // reader need not handle null.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"отключен\" FROM \"Список_счетчиков\"")),
              QStringList{QStringLiteral("0")});
}

TEST_F(DispatcherDbSchema, DetailRowsFollowTheirObject)
{
    run(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Number\", \"Nk\") "
                       "VALUES (?, ?, ?)"),
        {QStringLiteral("Ленина"), 1234, QStringLiteral("0")});
    // The code is read back, not assumed, because the database assigns it.
    const qint64 code = rows(QStringLiteral("SELECT \"Код_сч\" FROM \"Список_счетчиков\"")).value(0).toLongLong();
    run(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, ?)"),
        {code, true});
    run(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, ?)"),
        {code, 1});

    // A second state row for the same heat system, or one for no object, is refused.
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\") VALUES (?)"));
    // The first try repeats a key that is already there, the second names an object that does not
    // exist. A key that is both unique and a link to the object list refuses both.
    q.bindValue(0, code);
    EXPECT_FALSE(q.exec()) << "two state rows for one heat system";
    q.bindValue(0, code + 100);
    EXPECT_FALSE(q.exec()) << "a state row without its object";
    QSqlQuery c(db());
    c.prepare(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\") VALUES (?)"));
    c.bindValue(0, code + 100);
    EXPECT_FALSE(c.exec()) << "a channel row without its object";

    // Deleting the object takes its two detail rows along.
    run(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?"), {code});
    // The rows go through the foreign key links, which SQLite follows only on a connection where
    // foreign keys are switched on.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM \"Сост_сч\"")), QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM \"Счетчики\"")), QStringList{"0"});

    // A deleted object's number is never given to a new object.
    run(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\") VALUES (?)"), {5678});
    // The object list is empty at this point, so a plain integer key would start again at 1. With
    // AUTOINCREMENT the counter outlives the deletion: after code 1 the next object gets 2, and
    // old references can never point to a new object.
    EXPECT_GT(rows(QStringLiteral("SELECT \"Код_сч\" FROM \"Список_счетчиков\"")).value(0).toLongLong(),
              code);
}

TEST_F(DispatcherDbSchema, EnsureSchemaRecreatesAMissingTableOnly)
{
    // One table is removed and another gets a row of its own, so a single call must both rebuild
    // the first and leave the second alone.
    run(QStringLiteral("DROP TABLE \"Config\""));
    run(QStringLiteral("INSERT INTO \"Список_РВЛ\" (\"Код\", \"Number\") VALUES (?, ?)"), {7, 1234});
    QSqlDatabase connection = db();
    QString error;
    ASSERT_TRUE(dispatcherdb::ensureSchemaAndSeed(connection, &error)) << error.toStdString();
    EXPECT_EQ(columns(QStringLiteral("Config")), split("Код,Приборы"));
    // The row must come back exactly as written, its two fields joined by a bar as "7|1234". A
    // table dropped and created anew would be empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT \"Код\", \"Number\" FROM \"Список_РВЛ\"")),
              QStringList{QStringLiteral("7|1234")});
}
