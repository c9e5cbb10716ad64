#pragma once
// A new dispatcher database in a test's temporary folder, opened on a connection
// named after its owner, with the few queries tests read their results with.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace testsupport {

class TestDatabase {
public:
    // Creates the file at `path` and opens it as "<prefix>-<owner address>"; false
    // (with a test failure) when either fails.
    bool create(const QString &path, const QString &prefix, const void *owner);
    void close();

    QString path() const { return path_; }
    QString connection() const { return connection_; }
    QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }

    // Runs a statement with bound values; a failure is a test failure.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {}) const;
    // First column of the first row, or an invalid QVariant.
    QVariant value(const QString &sql, const QVariantList &values = {}) const;
    // A row of "Список_счетчиков" with these values, in this order: Number, Nk, Type,
    // отключен, ComPort, Protocol, Modem, IPadr, TcpPort, IpProtocol, ZUNETadr,
    // ArhivRate, Telephon. Its Код_сч.
    int addObjectRow(const QVariantList &values) const;
    // A field of a heat system's "Сост_сч" or "Счетчики" row.
    QVariant state(int code, const QString &field) const;
    QVariant channel(int code, const QString &field) const;

private:
    QString path_;
    QString connection_;
};

} // namespace testsupport
