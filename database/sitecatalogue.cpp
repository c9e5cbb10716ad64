#include "database/sitecatalogue.h"

#include "database/sqlexec.h"

#include <QSqlQuery>
#include <QVariant>

namespace dispatcherdb {

using detail::exec;
using detail::setError;

namespace {

const QString SystemSection = QStringLiteral("[КодыСистем]");
const QString SchemeSection = QStringLiteral("[КодыСхем]");

} // namespace

SiteCatalogue builtInSiteCatalogue()
{
    SiteCatalogue c;
    // Код 1-5, 7-12 are the kinds the regional system's export names; 6 is the
    // heating system under its everyday name, as the reference workbook's blocks use it.
    c.systemTypes = {QStringLiteral("ГВС"),      QStringLiteral("СВТ"),           QStringLiteral("СВХ"),
                     QStringLiteral("ХВС"),      QStringLiteral("ЦО"),            QStringLiteral("Отопление"),
                     QStringLiteral("ГВС тупиковое"), QStringLiteral("Расходомер"), QStringLiteral("ТС1"),
                     QStringLiteral("ТС2"),      QStringLiteral("ТС3"),           QStringLiteral("ТС4")};
    // The codes are spelled as the statements, the HTML protocol, the alarms and the
    // scheme drawing compare them: "M" below is Latin, "М" Cyrillic, "o" in M[2o] and
    // М[2oк] and "p" in M[1p] Latin, every other letter Cyrillic. A meter reports 18
    // (two-flow heating, the leak check's scheme), 32 (dead-end hot water) and 33 (hot
    // water with circulation); the other codes no meter reports, so they hold 63.
    const auto s = [](const char *code, int digital, const char *name, int flows, int temps, int pressures,
                      bool heat, const char *formula) {
        return CatalogueScheme{QString::fromUtf8(code), digital, QString::fromUtf8(name), flows, temps,
                               pressures, heat, QString::fromUtf8(formula)};
    };
    c.schemes = {
        s("M[2з]", 18, "Закрытая двухпоточная", 2, 2, 2, true, "Q=M1*(h1-h2)"),
        s("M[1о]", 32, "Открытая однопоточная", 1, 2, 2, true, "Q=M1*(h1-hx)"),
        s("M[2o]", 33, "Открытая двухпоточная", 2, 3, 2, true, "Q=M1*(h1-hx)-M2*(h2-hx)"),
        s("М[2oк]", 63, "Открытая двухпоточная", 2, 3, 2, true, "Q=M1*(h1-hx)-M2*(h2-hx)"),
        s("М[3з]", 63, "Закрытая трехпоточная", 3, 3, 3, true, "Q=M1*(h1-h2)"),
        s("М[3зп]", 63, "Закрытая трехпоточная с подпиткой", 3, 3, 3, true, "Q=M1*(h1-h2)+Mп*(h2-hx)"),
        s("М[1в]", 63, "Однопоточная, расход в обратном", 1, 2, 2, true, "Q=M1*(h1-h2)"),
        s("M[1p]", 63, "Расходомер однопоточный", 1, 0, 0, false, ""),
        s("М[2р]", 63, "Расходомер двухпоточный", 2, 0, 0, false, ""),
        s("М[3р]", 63, "Расходомер трехпоточный", 3, 0, 0, false, ""),
        s("M[3р]", 63, "Расходомер трехпоточный", 3, 0, 0, false, ""),
        s("М[2рм]", 63, "Расходомер двухпоточный", 2, 0, 0, false, ""),
        s("М[3рм]", 63, "Расходомер трехпоточный", 3, 0, 0, false, ""),
        s("М[2и]", 63, "Двухпоточная", 2, 2, 2, false, ""),
        s("[2р]", 63, "Расходомер двухпоточный", 2, 0, 0, false, ""),
        s("[1]", 63, "Однопоточная", 1, 2, 2, true, "Q=M1*(h1-h2)"),
    };
    return c;
}

QString catalogueText(const SiteCatalogue &catalogue)
{
    QString out;
    out += QStringLiteral("# Каталог новой базы: типы тепловых систем (Код по порядку с 1) и схемы:\n"
                          "# КодСхемы;Цифровое;Название;число расходов;число температур;число давлений;"
                          "счет тепла;Формула\n");
    out += SystemSection + QLatin1Char('\n');
    for (const QString &type : catalogue.systemTypes)
        out += type + QLatin1Char('\n');
    out += SchemeSection + QLatin1Char('\n');
    for (const CatalogueScheme &s : catalogue.schemes) {
        out += QStringList{s.code,
                           QString::number(s.digital),
                           s.name,
                           QString::number(s.flows),
                           QString::number(s.temperatures),
                           QString::number(s.pressures),
                           s.heatCounted ? QStringLiteral("1") : QStringLiteral("0"),
                           s.formula}
                   .join(QLatin1Char(';'))
               + QLatin1Char('\n');
    }
    return out;
}

bool parseCatalogueText(const QString &text, SiteCatalogue &catalogue, QString *error)
{
    // A section the file leaves out keeps what `catalogue` holds.
    SiteCatalogue c = catalogue;
    bool systemsSeen = false, schemesSeen = false;
    enum { None, Systems, Schemes } section = None;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto bad = [&](const QString &why) {
            setError(error, QStringLiteral("строка %1: %2").arg(i + 1).arg(why));
            return false;
        };
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.trimmed() == SystemSection) {
            section = Systems;
            if (!systemsSeen)
                c.systemTypes.clear();
            systemsSeen = true;
            continue;
        }
        if (line.trimmed() == SchemeSection) {
            section = Schemes;
            if (!schemesSeen)
                c.schemes.clear();
            schemesSeen = true;
            continue;
        }
        if (section == None)
            return bad(QStringLiteral("ожидается раздел %1 или %2").arg(SystemSection, SchemeSection));
        if (section == Systems) {
            if (line.trimmed().size() > 50)
                return bad(QStringLiteral("название типа длиннее 50 знаков"));
            c.systemTypes << line.trimmed();
            continue;
        }
        // A formula may hold anything but the separator; nothing is trimmed inside a code,
        // so a code keeps exactly the letters written.
        const QStringList f = line.split(QLatin1Char(';'));
        if (f.size() != 8)
            return bad(QStringLiteral("ожидается 8 полей через ';', найдено %1").arg(f.size()));
        bool ok[5] = {};
        CatalogueScheme s;
        s.code = f[0];
        s.digital = f[1].trimmed().toInt(&ok[0]);
        s.name = f[2];
        s.flows = f[3].trimmed().toInt(&ok[1]);
        s.temperatures = f[4].trimmed().toInt(&ok[2]);
        s.pressures = f[5].trimmed().toInt(&ok[3]);
        const QString heat = f[6].trimmed();
        ok[4] = heat == QLatin1String("0") || heat == QLatin1String("1");
        s.heatCounted = heat == QLatin1String("1");
        s.formula = f[7];
        if (s.code.isEmpty() || s.code.size() > 50)
            return bad(QStringLiteral("КодСхемы пуст или длиннее 50 знаков"));
        if (!ok[0] || s.digital < 0 || s.digital > 63)
            return bad(QStringLiteral("Цифровое: ожидается число от 0 до 63"));
        if (!ok[1] || !ok[2] || !ok[3] || s.flows < 0 || s.flows > 3 || s.temperatures < 0 || s.temperatures > 4
            || s.pressures < 0 || s.pressures > 4)
            return bad(QStringLiteral("число расходов (0-3), температур и давлений (0-4) не числа"));
        if (!ok[4])
            return bad(QStringLiteral("счет тепла: ожидается 0 или 1"));
        if (s.name.size() > 50 || s.formula.size() > 50)
            return bad(QStringLiteral("Название или Формула длиннее 50 знаков"));
        c.schemes.push_back(s);
    }
    catalogue = c;
    return true;
}

bool writeSiteCatalogue(QSqlDatabase &db, const SiteCatalogue &catalogue, QString *error)
{
    for (int i = 0; i < catalogue.systemTypes.size(); ++i) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\", \"Коммент\") VALUES (?, ?, '')"));
        q.addBindValue(i + 1);
        q.addBindValue(catalogue.systemTypes[i]);
        if (!exec(q, error))
            return false;
    }
    for (const CatalogueScheme &s : catalogue.schemes) {
        // Exact comparison: "M[2з]" and "М[2з]" are two codes.
        QSqlQuery present(db);
        present.prepare(QStringLiteral("SELECT 1 FROM \"КодыСхем\" WHERE \"КодСхемы\" = ?"));
        present.addBindValue(s.code);
        if (!exec(present, error))
            return false;
        if (present.next())
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"Название\", \"число расходов\", "
            "\"число температур\", \"число давлений\", \"счет тепла\", \"Формула\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &v : {QVariant(s.code), QVariant(s.digital), QVariant(s.name), QVariant(s.flows),
                                  QVariant(s.temperatures), QVariant(s.pressures), QVariant(s.heatCounted ? 1 : 0),
                                  QVariant(s.formula)})
            q.addBindValue(v);
        if (!exec(q, error))
            return false;
    }
    return true;
}

} // namespace dispatcherdb
