/*
 * Fills a fresh test database with one meter spread over linked tables and offers helpers to read
 * the result back. Set-up adds the two heat system rows first, because the later updates address
 * them by their generated keys. Tests then run the editor's statements on the same connection and
 * compare single values or a dump of the tables.
 */
#pragma once
// A database with one Dravel meter for the object editor's tests: number 12345678 at
// Лесная 1, heat systems 0 and 2, an impulse head named by both, the meter's own
// head with joined texts and two valve controllers.
#include "workstation/core/tests/dbfixture.h"
#include "workstation/views/editorsql.h"

#include <QSqlRecord>

struct EditorDbFixture : DbFixture {
    static constexpr int kNumber = 12345678;
    static constexpr qint64 kHead = 0x00A1B2C3;
    // The meter number's digits read as hexadecimal, 0x12345678, with the bits 0x0F000000 set.
    static constexpr qint64 kOwnHead = 0x1F345678;
    int key0 = 0, key2 = 0;

    ws::EditorSql sql() const { return ws::EditorSql(db); }

    void SetUp() override
    {
        DbFixture::SetUp();
        exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО'), (2, 'ГВС')");
        key0 = addMeterRow(0, 1, 100, 200, 1.5, 20.0);
        key2 = addMeterRow(2, 2, 300, 400, 2.5, 30.0);
        // One head stands in G1 of the first row and in G2 of the second, so a change to it
        // concerns two rows and two different columns. The controller addresses 6699 and 8192 are
        // named only here and must match the Adr values inserted below.
        exec("UPDATE \"Счетчики\" SET \"G1\" = ?, \"I_ind1\" = 2, \"adr_RVL_1\" = 6699, \"adr_RVL_2\" = 8192"
             " WHERE \"код_счетчика\" = ?", {kHead, key0});
        exec("UPDATE \"Счетчики\" SET \"G2\" = ?, \"I_ind2\" = 2 WHERE \"код_счетчика\" = ?", {kHead, key2});
        insert("Список_ИБ", {{"Код", 3}, {"Номер_головы", kOwnHead}, {"Контроль", 2}, {"Комментарий", "a;b"},
                             {"Состояние1", "вкл"}, {"Состояние0", "выкл;авария"}, {"Number", kNumber}});
        insert("Список_РВЛ", {{"Код", 1}, {"Number", kNumber}, {"Индекс", 1}, {"Cmd", 1}, {"Adr", 6699}, {"Proc", 40}});
        insert("Список_РВЛ", {{"Код", 2}, {"Number", kNumber}, {"Индекс", 2}, {"Cmd", 0}, {"Adr", 8192}});
    }

    int addMeterRow(int nk, int system, int x, int y, double wmin, double wmax)
    {
        insert("Список_счетчиков",
               {{"Улица", "Лесная"}, {"Дом", "1"}, {"Type", 1}, {"Number", kNumber}, {"Nk", QString::number(nk)},
                {"Группа", "Восток"}, {"Абонент", "7"}, {"Telephon", "555"}, {"ComPort", 3}, {"Protocol", 1},
                {"Modem", 2}, {"ArhivRate", 1}, {"TcpPort", 0}, {"ТСистема", system}, {"Координата X", x},
                {"Координата Y", y}, {"Комментарий", QStringLiteral("система %1").arg(nk)}, {"отключен", false}});
        // The key is generated by the insert above, so it is read back as the highest one; this
        // holds while keys grow with each insert. The two rows that follow use it to belong to the
        // same heat system.
        QSqlQuery q(db);
        q.exec("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"");
        q.next();
        const int key = q.value(0).toInt();
        insert("Сост_сч", {{"код_сч", key}, {"Wmin", wmin}, {"Wmax", wmax}});
        insert("Счетчики", {{"код_счетчика", key}, {"индекс", schemeIndex("М[2зв]")}});
        return key;
    }

    // Every row of every table, in rowid order, as text (NULL apart from empty text).
    QString dumpAll()
    {
        QString out;
        // The system codes table is not in this list, so a change there does not show when two
        // dumps are compared.
        for (const char *table : {"Список_счетчиков", "Сост_сч", "Счетчики", "Список_ИБ", "Список_РВЛ"}) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QString::fromUtf8(table)));
            while (q.next()) {
                out += QString::fromUtf8(table) + ':';
                for (int i = 0; i < q.record().count(); ++i)
                    out += (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString()) + '|';
                out += '\n';
            }
        }
        return out;
    }

    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        // A failed statement and a result without rows both give an invalid value, so a misspelled
        // query looks like a missing row, and toInt() on it gives 0.
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }
};
