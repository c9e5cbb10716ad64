#pragma once
// Statements of the object editor's reads and writes: bound values only; a failing
// statement throws EditorDbError so that one save can be rolled back as a whole.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace ws {

struct EditorDbError {
    QString text;
};

class EditorSql {
public:
    explicit EditorSql(QSqlDatabase db) : db_(std::move(db)) {}
    QSqlDatabase db() const { return db_; }
    // Runs `sql` with `values` bound in order; throws EditorDbError on failure.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;
    // The first column of the first row, or an invalid QVariant without a row.
    QVariant value(const QString &sql, const QVariantList &values = {}) const;

private:
    QSqlDatabase db_;
};

// A text field's value: an empty entry is stored as an empty text, never as NULL.
QVariant textValue(const QString &text);

// The editor's entries that the save writes as numbers, converted before the first
// write. The link values are those the link kind uses; a hidden entry that is empty
// counts 0.
struct MeterLinkValues {
    int number = 0;        // Edit3
    int linkKind = 0;      // ComboBox2 index
    int comPort = 0;       // the number after "COM", 0 for the other kinds
    int protocol = 0;      // ComboBox4
    int modem = 0;         // ComboBox6
    int ipProtocol = 0;    // ComboBox7
    int tcpPort = 0;       // Edit5
    int zunet = 0;         // Edit7
    QString ipAddress;     // Edit6
    QString street, house, telephone;
};

} // namespace ws
