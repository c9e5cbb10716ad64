/*
 * Describes the database's tables as data and derives the SQL that creates them. Each table has a
 * builder that lists its fields in stored order with the help of small field makers; tables()
 * gathers the results once, and lookups return pointers into that list. createStatements() walks a
 * definition, asks sqlType() for each column's declaration and quoted() for each identifier, then
 * adds foreign keys and indexes. Names are matched letter for letter, so a key, index or foreign
 * key must be spelled exactly as the field it refers to.
 */
#include "database/schema.h"

namespace dispatcherdb {

namespace {

FieldDef autoNumber(const char *name) { return {QString::fromUtf8(name), FieldType::AutoNumber}; }
FieldDef longField(const char *name) { return {QString::fromUtf8(name), FieldType::Long}; }
FieldDef byteField(const char *name) { return {QString::fromUtf8(name), FieldType::Byte}; }
FieldDef doubleField(const char *name) { return {QString::fromUtf8(name), FieldType::Double}; }
FieldDef yesNo(const char *name) { return {QString::fromUtf8(name), FieldType::YesNo}; }
FieldDef dateTime(const char *name) { return {QString::fromUtf8(name), FieldType::DateTime}; }
FieldDef text(const char *name, int size) { return {QString::fromUtf8(name), FieldType::Text, size}; }

// Appends a numbered run of fields of one type, both bounds included: prefix "канал_t" with 1 to 4
// gives канал_t1, канал_t2, канал_t3, канал_t4. The maker takes a name alone, so text fields,
// which also need a size, cannot go through here.
void addNumbered(std::vector<FieldDef> &fields, FieldDef (*make)(const char *),
                 const char *prefix, int first, int last, const char *suffix = "")
{
    for (int i = first; i <= last; ++i) {
        // The parts are joined as UTF-8 bytes because the makers decode with fromUtf8. The named
        // array keeps the bytes alive while the maker reads them.
        const QByteArray name = QByteArray(prefix) + QByteArray::number(i) + suffix;
        fields.push_back(make(name.constData()));
    }
}

TableDef objectsTable()
{
    return {table::Objects, QStringLiteral("Код_сч"),
            {autoNumber("Код_сч"), text("Улица", 50), text("Дом", 20),
             text("Комментарий", 50), longField("Number"), text("Nk", 50),
             text("Telephon", 50), yesNo("отключен"), longField("Координата X"),
             longField("Координата Y"), longField("Type"), longField("ТСистема"),
             text("Абонент", 50), text("Группа", 50), longField("ComPort"),
             longField("Protocol"), text("IPadr", 50), longField("MACadr"),
             longField("TcpPort"), longField("ArhivRate"), longField("ZUNETadr"),
             longField("Modem"), longField("IpProtocol")},
            {},
            {{QStringLiteral("Number"), QStringLiteral("Nk")}}};
}

// The key is also the foreign key to the objects table, so an object has at most one state row.
// The key is a Long, not an AutoNumber, because its value must equal the master's number.
TableDef statesTable()
{
    std::vector<FieldDef> f = {longField("код_сч"), dateTime("дата"), dateTime("время"),
                               longField("сбои_обмена"), yesNo("ошибки"), doubleField("W")};
    addNumbered(f, doubleField, "G", 1, 4);
    addNumbered(f, doubleField, "t", 1, 4);
    addNumbered(f, doubleField, "P", 1, 4);
    f.push_back(doubleField("Wmin"));
    f.push_back(doubleField("Wmax"));
    // The suffix pair is the outermost loop, then the channel, the number and the single suffix.
    // The order is therefore G1min, G1max, G2min and so on to P4max, and only then G1dn, G1dv up
    // to P4dv: 2 x 3 x 4 x 2 = 48 fields. Swapping the loops would change the stored order.
    for (const char *suffixPair : {"min|max", "dn|dv"}) {
        const QList<QByteArray> suffixes = QByteArray(suffixPair).split('|');
        for (const char *channel : {"G", "t", "P"}) {
            for (int i = 1; i <= 4; ++i) {
                for (const QByteArray &suffix : suffixes) {
                    const QByteArray name = channel + QByteArray::number(i) + suffix;
                    f.push_back(doubleField(name.constData()));
                }
            }
        }
    }
    f.push_back(doubleField("Q"));
    addNumbered(f, doubleField, "M", 1, 3);
    addNumbered(f, doubleField, "Gm", 1, 4);
    f.push_back(yesNo("мониторинг"));
    f.push_back(longField("ErrorIB"));
    addNumbered(f, doubleField, "V", 1, 3);
    f.push_back(longField("FrequenceSend"));
    f.push_back(yesNo("NeedSend"));
    for (const char *name : {"OrganizationINN", "OrganizationName", "TypeObject", "FiasId",
                             "AddressObject", "TypeResurs"})
        f.push_back(text(name, 255));
    f.push_back(longField("NumEntranceBuilding"));
    f.push_back(yesNo("LastSendError"));
    f.push_back(doubleField("CoordLat"));
    f.push_back(doubleField("CoordLon"));
    f.push_back(text("LastSendDateTime", 255));
    return {table::States, QStringLiteral("код_сч"), f,
            {{QStringLiteral("код_сч"), table::Objects, QStringLiteral("Код_сч")}}, {}};
}

// As in the states table, the key doubles as the foreign key, which limits an object to one row
// here.
TableDef channelsTable()
{
    std::vector<FieldDef> f = {longField("код_счетчика")};
    addNumbered(f, longField, "G", 1, 3);
    // Text needs a size, so these three one-character fields are built by hand instead of by
    // addNumbered.
    for (int i = 1; i <= 3; ++i)
        f.push_back(text(("тип_G" + QByteArray::number(i)).constData(), 1));
    addNumbered(f, longField, "Ду_G", 1, 3);
    f.push_back(longField("индекс"));
    addNumbered(f, byteField, "канал_t", 1, 4);
    addNumbered(f, longField, "ист_t", 1, 4);
    addNumbered(f, longField, "P", 1, 3);
    addNumbered(f, byteField, "канал_P", 1, 3);
    addNumbered(f, longField, "I_ind", 1, 3);
    addNumbered(f, longField, "adr_RVL_", 1, 6);
    return {table::Channels, QStringLiteral("код_счетчика"), f,
            {{QStringLiteral("код_счетчика"), table::Objects, QStringLiteral("Код_сч")}}, {}};
}

TableDef schemeCodesTable()
{
    return {table::SchemeCodes, QStringLiteral("индекс"),
            {autoNumber("индекс"), text("КодСхемы", 50), byteField("Цифровое"),
             text("Название", 50), byteField("число расходов"),
             byteField("число температур"), byteField("число давлений"),
             yesNo("счет тепла"), text("Формула", 50)},
            {}, {}};
}

TableDef systemCodesTable()
{
    return {table::SystemCodes, QStringLiteral("Код"),
            {autoNumber("Код"), text("Кодсистемы", 50), text("Коммент", 50)}, {}, {}};
}

TableDef deviceTypesTable()
{
    return {table::DeviceTypes, QStringLiteral("Код"),
            {autoNumber("Код"), text("Тип прибора", 50)}, {}, {}};
}

// The key "Код" is numbered by the database and is separate from "Код события", an ordinary number
// that the schema does not require to be unique.
TableDef eventNamesTable()
{
    return {table::EventNames, QStringLiteral("Код"),
            {autoNumber("Код"), longField("Код события"), text("Наименование события", 50),
             text("Примечание", 50), text("Принадлежность", 50)},
            {}, {}};
}

// No master is declared, so deleting an object leaves these rows in place even where they carry
// the same "Number".
TableDef impulseHeadsTable()
{
    return {table::ImpulseHeads, QStringLiteral("Код"),
            {longField("Код"), longField("Номер_головы"), longField("Ду"),
             doubleField("Gmin"), doubleField("Gmax"), doubleField("Ки"), yesNo("связь"),
             yesNo("обрыв_терм"), yesNo("зашкал"), yesNo("катушка"), yesNo("пусто"),
             text("Комментарий", 50), text("Состояние1", 50), text("Состояние0", 50),
             longField("Контроль"), text("Улица", 50), text("Дом", 50), longField("Number"),
             longField("Индекс"), longField("Значение"), longField("ComPort"),
             longField("Protocol"), longField("Modem"), text("IPadr", 50),
             longField("TcpPort"), text("Telephon", 50), longField("IpProtocol")},
            {}, {}};
}

TableDef valveControllersTable()
{
    return {table::ValveControllers, QStringLiteral("Код"),
            {longField("Код"), longField("Number"), longField("Индекс"), longField("Cmd"),
             longField("Adr"), byteField("Sost"), byteField("Proc"), byteField("Upr"),
             text("Улица", 50), text("Дом", 50), longField("ComPort"), longField("Protocol"),
             longField("Modem"), text("IPadr", 50), longField("TcpPort"),
             text("Telephon", 50), longField("ZUNETadr")},
            {}, {}};
}

TableDef configTable()
{
    return {table::Config, QStringLiteral("Код"), {longField("Код"), text("Приборы", 50)},
            {}, {}};
}

} // namespace

// The names come out in stored order, so a position in this list is also the position in the
// fields vector.
QStringList TableDef::fieldNames() const
{
    QStringList names;
    for (const FieldDef &f : fields)
        names << f.name;
    return names;
}

// The comparison is case-sensitive: "Код_сч" is found in the objects table but not in the states
// table, which spells it "код_сч". The pointer refers into this definition's own vector and lasts
// only as long as that vector is unchanged; an unknown name gives nullptr.
const FieldDef *TableDef::field(const QString &fieldName) const
{
    for (const FieldDef &f : fields) {
        if (f.name == fieldName)
            return &f;
    }
    return nullptr;
}

const std::vector<TableDef> &tables()
{
    // Built on the first call and kept until the program ends, so pointers from findTable stay
    // valid. The objects table must come before the states and channels tables that refer to it.
    static const std::vector<TableDef> all = {
        objectsTable(),    statesTable(),      channelsTable(),
        schemeCodesTable(), systemCodesTable(), deviceTypesTable(),
        eventNamesTable(), impulseHeadsTable(), valveControllersTable(),
        configTable(),
    };
    return all;
}

const TableDef *findTable(const QString &name)
{
    for (const TableDef &t : tables()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// Quoting lets names with spaces, such as "Тип прибора", serve as identifiers. A quote inside the
// name is doubled, so a"b becomes "a""b" and does not end the identifier early.
QString quoted(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString sqlType(const FieldDef &field, bool isKey)
{
    // Every key other than an AutoNumber is declared as an integer whatever its field type, so
    // keys have to be whole numbers.
    if (isKey) {
        // A Long key is given by the program; an AutoNumber key is numbered by the
        // database and, as in the original file, a deleted number is never given again.
        return field.type == FieldType::AutoNumber
                   ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                   : QStringLiteral("INTEGER PRIMARY KEY");
    }
    switch (field.type) {
    case FieldType::AutoNumber:
    case FieldType::Long:
        // SQLite keeps integers of up to 64 bits here; the declaration does not hold a Long to its
        // 32-bit range.
        return QStringLiteral("INTEGER");
    case FieldType::Byte:
        // 255 is accepted and 256 refused. NULL passes, because SQLite treats a check that yields
        // NULL as satisfied.
        return QStringLiteral("INTEGER CHECK (%1 BETWEEN 0 AND 255)").arg(quoted(field.name));
    case FieldType::Double:
        return QStringLiteral("REAL");
    case FieldType::YesNo:
        // A Yes/No field is never empty: a NULL written into it becomes No.
        return QStringLiteral("BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Text:
        // SQLite does not enforce the declared length, so a longer string is stored whole; the
        // size only documents the limit.
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    }
    // Reached only by a value outside the enum. With no default branch, compilers can warn when a
    // new field type is not handled above.
    return QString();
}

// The table statement comes first because the indexes need the table. It has no IF NOT EXISTS, so
// running it for a table that already exists fails.
QStringList createStatements(const TableDef &table)
{
    QStringList columns;
    for (const FieldDef &f : table.fields)
        columns << quoted(f.name) + QLatin1Char(' ') + sqlType(f, f.name == table.key);
    // SQL wants table constraints after all column definitions, hence the second loop. The cascade
    // takes effect only on connections that have foreign keys switched on.
    for (const ForeignKey &fk : table.masters) {
        columns << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3) ON DELETE CASCADE")
                       .arg(quoted(fk.field), quoted(fk.masterTable), quoted(fk.masterField));
    }
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                      .arg(quoted(table.name), columns.join(QLatin1String(",\n  ")));
    for (const QStringList &indexFields : table.indexes) {
        QStringList quotedFields;
        for (const QString &f : indexFields)
            quotedFields << quoted(f);
        // Index names share one namespace across the database, so the table name is put in front:
        // the objects table gets "Список_счетчиков_Number_Nk". As the fields are part of the name,
        // a changed field list yields a new index and is not skipped by IF NOT EXISTS.
        const QString indexName = table.name + QLatin1Char('_') + indexFields.join('_');
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                          .arg(quoted(indexName), quoted(table.name), quotedFields.join(", "));
    }
    return statements;
}

} // namespace dispatcherdb
