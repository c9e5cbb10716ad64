#pragma once
// The tables of the dispatcher database with their fields in stored order. The field
// types are the original file's (AutoNumber, Long, ...); sqlType() says how each is
// kept in SQLite. Backup and restore use these lists to copy whole tables.
#include <QString>
#include <QStringList>
#include <vector>

namespace dispatcherdb {

enum class FieldType {
    AutoNumber, // 32-bit key numbered by the database, never reused
    Long,       // 32-bit signed
    Byte,       // 8-bit unsigned
    Double,
    YesNo,
    DateTime,
    Text,       // Text(size)
};

struct FieldDef {
    QString name;
    FieldType type;
    int size = 0; // characters, Text only
};

struct ForeignKey {
    QString field;        // this table's field
    QString masterTable;  // table holding the key
    QString masterField;
};

struct TableDef {
    QString name;
    QString key;                       // primary key field
    std::vector<FieldDef> fields;      // in stored order
    std::vector<ForeignKey> masters;   // detail rows go with their master row
    std::vector<QStringList> indexes;  // extra indexes serving the documented orders

    QStringList fieldNames() const;
    const FieldDef *field(const QString &fieldName) const;
};

// The table names, for readers that look a table up by its documented name.
namespace table {
inline const QString Objects = QStringLiteral("Список_счетчиков");
inline const QString States = QStringLiteral("Сост_сч");
inline const QString Channels = QStringLiteral("Счетчики");
inline const QString SchemeCodes = QStringLiteral("КодыСхем");
inline const QString SystemCodes = QStringLiteral("КодыСистем");
inline const QString DeviceTypes = QStringLiteral("Тип прибора");
inline const QString EventNames = QStringLiteral("Message_Dravel");
inline const QString ImpulseHeads = QStringLiteral("Список_ИБ");
inline const QString ValveControllers = QStringLiteral("Список_РВЛ");
inline const QString Config = QStringLiteral("Config");
} // namespace table

// All ten tables, masters before their details.
const std::vector<TableDef> &tables();
const TableDef *findTable(const QString &name);

// Declared SQLite type (with constraints) of a field.
QString sqlType(const FieldDef &field, bool isKey);

// A documented name as an SQL identifier: always double-quoted.
QString quoted(const QString &name);

// CREATE TABLE and CREATE INDEX statements of one table (the indexes IF NOT EXISTS).
QStringList createStatements(const TableDef &table);

} // namespace dispatcherdb
