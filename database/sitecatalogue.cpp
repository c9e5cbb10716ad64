/*
 * Builds the default catalogue of a new site, converts a catalogue to and from an editable text,
 * and inserts it into the database. The text writer and the parser share the section headings and
 * the field order, so a change to one needs the same change in the other. Parsing works on a copy
 * and hands it over only when the whole text is good. Writing expects the start-up schemes to be
 * in the table already if they are to take precedence, because it skips the codes it finds there.
 * The order of the lists matters: a system type's position becomes its Код.
 */
#include "database/sitecatalogue.h"

#include "database/schemecodes.h"
#include "database/seedrows.h"
#include "database/sqlexec.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace dispatcherdb {

using detail::exec;
using detail::setError;

namespace {

// The headings are the table names in brackets. catalogueText() writes them and
// parseCatalogueText() compares whole trimmed lines with them, letter case included.
const QString SystemSection = QStringLiteral("[КодыСистем]");
const QString SchemeSection = QStringLiteral("[КодыСхем]");
const QString EventSection = QStringLiteral("[Message_Dravel]");

// The events the meters' documents name, by the codes the event table describes, the
// codes it shows a dispatcher and the codes of the event chart's parameter groups, and
// the ones the simulated meters record. A code the documents give no name for is named
// by its number, so the dispatcher still tells it from the others; a site renames it
// in its own catalogue. The kind decides the event chart's group: "ТС" puts the event
// on the heat system its object names, "ИБ" on the input head, anything else "Общ,".
std::vector<CatalogueEvent> builtInEvents()
{
    const auto e = [](int code, const char *name, const char *kind) {
        return CatalogueEvent{code, QString::fromUtf8(name), QString::fromUtf8(kind)};
    };
    // The codes must be unique and lie within 0 to 127, or the text written from this list would
    // be refused when read back. Names may repeat, as they do for 102 and 103.
    return {
        e(4, "Расход вне диапазона", "ТС"),
        e(10, "Событие 10", "Вычислитель"),
        e(11, "Останов счета", "Вычислитель"),
        e(12, "Событие 12", "Вычислитель"),
        e(13, "Температура t1", "ТС"),
        e(14, "Температура t2", "ТС"),
        e(16, "Пустая труба", "ИБ"),
        e(19, "Изменены параметры вычислителя", "Вычислитель"),
        e(20, "Снижение напряжения батареи RTC", "Вычислитель"),
        e(21, "Запись в архив", "Вычислитель"),
        e(26, "Вскрытие корпуса", "Вычислитель"),
        e(55, "Событие 55", "Вычислитель"),
        e(61, "Режим Нештатный", "Вычислитель"),
        e(82, "Событие 82", "Вычислитель"),
        e(84, "Событие 84", "Вычислитель"),
        e(85, "Событие 85", "Вычислитель"),
        e(87, "Событие 87", "Вычислитель"),
        e(94, "Событие 94", "Вычислитель"),
        e(96, "Событие 96", "Вычислитель"),
        e(98, "Перезапуск программы", "Вычислитель"),
        e(99, "Смена даты времени", "Вычислитель"),
        e(102, "Обнуление интеграторов за час", "Вычислитель"),
        e(103, "Обнуление интеграторов за час", "Вычислитель"),
        e(114, "Перезапуск ИБ", "ИБ"),
        e(117, "Давление P2", "ТС"),
        e(118, "Давление P1", "ТС"),
        e(122, "Сбой питания", "Вычислитель"),
        e(124, "Сбой чтения RTC", "Вычислитель"),
        e(125, "Отказ обмена с RTC", "Вычислитель"),
    };
}

// The field order is the one parseSchemeLine() reads by position. Nothing is escaped, so no field
// may contain ';'. The one-flow start-up row gives its code followed by ";16;Закрытая
// однопоточная;1;2;2;1;Q=M1*(h1-h2)".
QString schemeLine(const QString &code, int digital, const QString &name, int flows, int temps, int pressures,
                   bool heat, const QString &formula)
{
    return QStringList{code,
                       QString::number(digital),
                       name,
                       QString::number(flows),
                       QString::number(temps),
                       QString::number(pressures),
                       heat ? QStringLiteral("1") : QStringLiteral("0"),
                       formula}
               .join(QLatin1Char(';'))
           + QLatin1Char('\n');
}

} // namespace

SiteCatalogue builtInSiteCatalogue()
{
    // writeSiteCatalogue() numbers these by position, so "Отопление", the sixth, gets Код 6. A
    // type inserted in the middle would shift the Код of those after it; a new one belongs at the
    // end.
    SiteCatalogue c;
    // Код 1-5, 7-12 are the kinds the regional system's export names; 6 is the
    // heating system under its everyday name, as the reference workbook's blocks use it.
    c.systemTypes = {QStringLiteral("ГВС"),      QStringLiteral("СВТ"),           QStringLiteral("СВХ"),
                     QStringLiteral("ХВС"),      QStringLiteral("ЦО"),            QStringLiteral("Отопление"),
                     QStringLiteral("ГВС тупиковое"), QStringLiteral("Расходомер"), QStringLiteral("ТС1"),
                     QStringLiteral("ТС2"),      QStringLiteral("ТС3"),           QStringLiteral("ТС4")};
    // The codes are those the statements, the HTML protocol, the alarms and the scheme
    // drawing compare with (schemecodes.h says which letters are Latin). A meter reports 18
    // (two-flow heating, the leak check's scheme), 32 (dead-end hot water) and 33 (hot
    // water with circulation); the other codes no meter reports, so they hold 63.
    const auto s = [](const QString &code, int digital, const char *name, int flows, int temps, int pressures,
                      bool heat, const char *formula) {
        return CatalogueScheme{code, digital, QString::fromUtf8(name), flows, temps,
                               pressures, heat, QString::fromUtf8(formula)};
    };
    // 63 may repeat, since only КодСхемы has to be unique. Flow-meter rows have no temperatures or
    // pressures, count no heat and leave the formula empty, which the parser accepts.
    c.schemes = {
        s(schemecode::M2z, 18, "Закрытая двухпоточная", 2, 2, 2, true, "Q=M1*(h1-h2)"),
        s(schemecode::M1o, 32, "Открытая однопоточная", 1, 2, 2, true, "Q=M1*(h1-hx)"),
        s(schemecode::M2o, 33, "Открытая двухпоточная", 2, 3, 2, true, "Q=M1*(h1-hx)-M2*(h2-hx)"),
        s(schemecode::M2ok, 63, "Открытая двухпоточная", 2, 3, 2, true, "Q=M1*(h1-hx)-M2*(h2-hx)"),
        s(schemecode::M3z, 63, "Закрытая трехпоточная", 3, 3, 3, true, "Q=M1*(h1-h2)"),
        s(schemecode::M3zp, 63, "Закрытая трехпоточная с подпиткой", 3, 3, 3, true, "Q=M1*(h1-h2)+Mп*(h2-hx)"),
        s(schemecode::M1v, 63, "Однопоточная, расход в обратном", 1, 2, 2, true, "Q=M1*(h1-h2)"),
        s(schemecode::M1p, 63, "Расходомер однопоточный", 1, 0, 0, false, ""),
        s(schemecode::M2r, 63, "Расходомер двухпоточный", 2, 0, 0, false, ""),
        s(schemecode::M3r, 63, "Расходомер трехпоточный", 3, 0, 0, false, ""),
        s(schemecode::M3rLatin, 63, "Расходомер трехпоточный", 3, 0, 0, false, ""),
        s(schemecode::M2rm, 63, "Расходомер двухпоточный", 2, 0, 0, false, ""),
        s(schemecode::M3rm, 63, "Расходомер трехпоточный", 3, 0, 0, false, ""),
        s(schemecode::M2i, 63, "Двухпоточная", 2, 2, 2, false, ""),
        s(schemecode::Bare2r, 63, "Расходомер двухпоточный", 2, 0, 0, false, ""),
        s(schemecode::Bare1, 63, "Однопоточная", 1, 2, 2, true, "Q=M1*(h1-h2)"),
    };
    c.events = builtInEvents();
    return c;
}

QString catalogueText(const SiteCatalogue &catalogue)
{
    QString out;
    out += QStringLiteral("# Каталог новой базы: все строки, которые она получает.\n"
                          "# Типы приборов (Код;Тип прибора) не меняются, по ним опрашиваются счетчики:\n");
    // Device types are written as '#' lines, which the parser skips, so editing them has no
    // effect. The codes here are 1 to 3, and the next loop continues from DeviceTypeFirstSeedCode:
    // "4;Верилон-ВК" up to "6;ВИС.Т".
    for (size_t i = 0; i < FamilyNames.size(); ++i)
        out += QStringLiteral("#   %1;%2\n").arg(i + 1).arg(QString::fromUtf8(FamilyNames[i]));
    for (size_t i = 0; i < DeviceTypeNames.size(); ++i)
        out += QStringLiteral("#   %1;%2\n").arg(DeviceTypeFirstSeedCode + int(i)).arg(QString::fromUtf8(DeviceTypeNames[i]));
    out += QStringLiteral("# Типы тепловых систем, Код по порядку с 1:\n");
    out += SystemSection + QLatin1Char('\n');
    for (const QString &type : catalogue.systemTypes)
        out += type + QLatin1Char('\n');
    out += QStringLiteral("# Схемы: КодСхемы;Цифровое;Название;число расходов;число температур;число давлений;"
                          "счет тепла;Формула\n"
                          "# (первые четыре рабочее место добавляет в любую базу, где их нет)\n");
    out += SchemeSection + QLatin1Char('\n');
    // The start-up schemes come from the seed table and not from `catalogue`, so the text shows
    // them even when the catalogue doesn't hold them.
    for (const SchemeSeedRow &r : SchemeSeedRows)
        out += schemeLine(r.code, r.digital, QString::fromUtf8(r.name), r.flows, r.temperatures,
                          r.pressures, r.heatCounted, QString::fromUtf8(r.formula));
    for (const CatalogueScheme &s : catalogue.schemes) {
        // A code already printed above is left out, otherwise the text would name it twice and
        // parseCatalogueText() would refuse it. This happens when the catalogue was itself read
        // from such a text. The seed's name and formula are then the ones shown.
        bool startUpRow = false;
        for (const SchemeSeedRow &r : SchemeSeedRows)
            startUpRow = startUpRow || s.code == r.code;
        if (!startUpRow)
            out += schemeLine(s.code, s.digital, s.name, s.flows, s.temperatures, s.pressures, s.heatCounted,
                              s.formula);
    }
    out += QStringLiteral("# События архива: Код события;Наименование события;Принадлежность\n");
    out += EventSection + QLatin1Char('\n');
    for (const CatalogueEvent &e : catalogue.events)
        out += QStringList{QString::number(e.code), e.name, e.kind}.join(QLatin1Char(';')) + QLatin1Char('\n');
    return out;
}

namespace {

// One scheme line; an empty text when it is good, else why not.
QString parseSchemeLine(const QString &line, CatalogueScheme &s)
{
    // A formula may hold anything but the separator; nothing is trimmed inside a code,
    // so a code keeps exactly the letters written.
    const QStringList f = line.split(QLatin1Char(';'));
    // split() keeps empty parts, so a line ending in ';' still has its eighth field, an empty
    // formula. A ';' inside a name or formula makes nine fields and is refused here.
    if (f.size() != 8)
        return QStringLiteral("ожидается 8 полей через ';', найдено %1").arg(f.size());
    // One flag for each of the numeric fields 1, 3, 4 and 5, and the last for the heat flag. They
    // are needed besides the range checks because toInt() gives 0 on failure, and 0 is a valid
    // value in all four.
    bool ok[5] = {};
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
    // The checks run after all fields are filled in, so `s` may hold unusable values when a reason
    // is returned; the caller drops it then. Lengths are counted in QString's UTF-16 units, not in
    // UTF-8 bytes.
    if (s.code.isEmpty() || s.code.size() > 50)
        return QStringLiteral("КодСхемы пуст или длиннее 50 знаков");
    if (!ok[0] || s.digital < 0 || s.digital > 63)
        return QStringLiteral("Цифровое: ожидается число от 0 до 63");
    // A single message covers these three fields, whether a value isn't a number or is out of
    // range.
    if (!ok[1] || !ok[2] || !ok[3] || s.flows < 0 || s.flows > 3 || s.temperatures < 0 || s.temperatures > 4
        || s.pressures < 0 || s.pressures > 4)
        return QStringLiteral("число расходов (0-3), температур и давлений (0-4) не числа");
    if (!ok[4])
        return QStringLiteral("счет тепла: ожидается 0 или 1");
    if (s.name.size() > 50 || s.formula.size() > 50)
        return QStringLiteral("Название или Формула длиннее 50 знаков");
    return QString();
}

QString parseEventLine(const QString &line, CatalogueEvent &e)
{
    // Unlike a scheme line, all fields are trimmed here, so "4; Расход вне диапазона ;ТС" gives
    // the same event as without the blanks. A blank name is therefore refused as empty, while
    // Принадлежность may be empty.
    const QStringList f = line.split(QLatin1Char(';'));
    if (f.size() != 3)
        return QStringLiteral("ожидается 3 поля через ';' (Код события;Наименование события;Принадлежность), "
                              "найдено %1")
            .arg(f.size());
    bool ok = false;
    e.code = f[0].trimmed().toInt(&ok);
    e.name = f[1].trimmed();
    e.kind = f[2].trimmed();
    // The meter's code byte holds the event in its low seven bits.
    if (!ok || e.code < 0 || e.code > 127)
        return QStringLiteral("Код события: ожидается число от 0 до 127");
    if (e.name.isEmpty() || e.name.size() > 50 || e.kind.size() > 50)
        return QStringLiteral("Наименование события пусто или длиннее 50 знаков, Принадлежность длиннее 50 знаков");
    return QString();
}

// Remembers the line each key was first given on; a second one is an error naming both.
class FirstLines {
public:
    // An empty result means the key is new and is now recorded with its line. On a repeat nothing
    // is stored, so the message names the first line. Keys are compared exactly, unlike the
    // look-ups of the start-up seeding, which ignore letter case.
    QString repeated(const QString &key, int line, const QString &what)
    {
        const auto at = lines_.constFind(key);
        if (at != lines_.constEnd())
            return QStringLiteral("%1 «%2» уже есть в строке %3").arg(what, key).arg(*at);
        lines_.insert(key, line);
        return QString();
    }

private:
    QHash<QString, int> lines_;
};

} // namespace

bool parseCatalogueText(const QString &text, SiteCatalogue &catalogue, QString *error)
{
    // A section the file leaves out keeps what `catalogue` holds.
    SiteCatalogue c = catalogue;
    // 0 means the section was not given, which can't be mistaken for a line because lines are
    // counted from 1.
    int systemsLine = 0, schemesLine = 0, eventsLine = 0;   // where each section was first given
    // These live for the whole text and not for one heading, so a repeat is also found when its
    // section is split into two parts.
    FirstLines types, codes, events;
    enum { None, Systems, Schemes, Events } section = None;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // In a text with CRLF line ends, the '\r' would otherwise stay in a scheme's last field,
        // the formula, which isn't trimmed.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Lets each error leave the function in one statement: it fills *error with the line
        // counted from 1 and returns false. `catalogue` hasn't been touched at that point.
        const auto bad = [&](const QString &why) {
            setError(error, QStringLiteral("строка %1: %2").arg(i + 1).arg(why));
            return false;
        };
        // Blanks before '#' are not skipped: only a '#' in the first column makes a comment, so an
        // indented one is read as data.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString trimmed = line.trimmed();
        if (trimmed == SystemSection || trimmed == SchemeSection || trimmed == EventSection) {
            // A section given twice goes on where it left off.
            if (trimmed == SystemSection) {
                section = Systems;
                if (systemsLine == 0) {
                    systemsLine = i + 1;
                    c.systemTypes.clear();
                }
            } else if (trimmed == SchemeSection) {
                section = Schemes;
                if (schemesLine == 0) {
                    schemesLine = i + 1;
                    c.schemes.clear();
                }
            } else {
                section = Events;
                if (eventsLine == 0) {
                    eventsLine = i + 1;
                    c.events.clear();
                }
            }
            continue;
        }
        // Empty as long as the line is good. The row parsers and FirstLines both report this way,
        // so the first reason found is the one shown.
        QString why;
        switch (section) {
        case None:
            // A row before any heading belongs to no table, so it is refused rather than ignored.
            return bad(QStringLiteral("ожидается раздел %1, %2 или %3").arg(SystemSection, SchemeSection, EventSection));
        case Systems:
            if (trimmed.size() > 50)
                return bad(QStringLiteral("название типа длиннее 50 знаков"));
            // The trimmed name is both checked and stored, so two names differing only in outer
            // blanks count as the same type.
            why = types.repeated(trimmed, i + 1, QStringLiteral("тип"));
            if (!why.isEmpty())
                return bad(why);
            c.systemTypes << trimmed;
            break;
        case Schemes: {
            CatalogueScheme s;
            // Gets the untrimmed line, because blanks in the code, the name and the formula are
            // kept as written.
            why = parseSchemeLine(line, s);
            if (why.isEmpty())
                why = codes.repeated(s.code, i + 1, QStringLiteral("КодСхемы"));
            if (!why.isEmpty())
                return bad(why);
            c.schemes.push_back(s);
            break;
        }
        case Events: {
            CatalogueEvent e;
            why = parseEventLine(line, e);
            // The key is made from the parsed number, so "4" and "04" count as the same event
            // code. It is looked up only for a line that parsed; a bad line must not be recorded.
            if (why.isEmpty())
                why = events.repeated(QString::number(e.code), i + 1, QStringLiteral("Код события"));
            if (!why.isEmpty())
                return bad(why);
            c.events.push_back(e);
            break;
        }
        }
    }
    // A section given without rows would make a database without heat-system types,
    // schemes or event names; leaving the section out keeps the built-in ones.
    const struct {
        int line;
        bool empty;
        QString name, rows;
    } sections[] = {
        {systemsLine, c.systemTypes.isEmpty(), SystemSection, QStringLiteral("типы тепловых систем")},
        {schemesLine, c.schemes.empty(), SchemeSection, QStringLiteral("схемы")},
        {eventsLine, c.events.empty(), EventSection, QStringLiteral("названия событий")},
    };
    for (const auto &section : sections) {
        if (section.line > 0 && section.empty) {
            setError(error, QStringLiteral("строка %1: раздел %2 пуст; впишите в него %3 или уберите раздел, "
                                           "чтобы взять встроенные")
                                .arg(section.line)
                                .arg(section.name, section.rows));
            return false;
        }
    }
    // The only assignment to the caller's object, made after the last check, so that a failure
    // can't leave it half replaced.
    catalogue = c;
    return true;
}

// Stops at the first statement that fails and doesn't undo the rows inserted before it; no
// transaction is opened here, so keeping the write whole is up to the caller.
bool writeSiteCatalogue(QSqlDatabase &db, const SiteCatalogue &catalogue, QString *error)
{
    // The Код is written explicitly and not left to the database, so it always matches the
    // position in the list.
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
        // The table is asked for each scheme, so the check sees start-up rows as well as schemes
        // inserted earlier in this loop. An existing row keeps its own name, formula and Цифровое
        // even when the catalogue gives others.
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
        // The values must stay in the order of the column list, as the placeholders are
        // positional. The heat flag is bound as the number 1 or 0.
        for (const QVariant &v : {QVariant(s.code), QVariant(s.digital), QVariant(s.name), QVariant(s.flows),
                                  QVariant(s.temperatures), QVariant(s.pressures), QVariant(s.heatCounted ? 1 : 0),
                                  QVariant(s.formula)})
            q.addBindValue(v);
        if (!exec(q, error))
            return false;
    }
    // No check for existing rows is made here, in contrast to the schemes: the event table is
    // expected to be empty.
    for (const CatalogueEvent &e : catalogue.events) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"Message_Dravel\" (\"Код события\", \"Наименование события\", "
                                 "\"Примечание\", \"Принадлежность\") VALUES (?, ?, '', ?)"));
        q.addBindValue(e.code);
        q.addBindValue(e.name);
        q.addBindValue(e.kind);
        if (!exec(q, error))
            return false;
    }
    return true;
}

} // namespace dispatcherdb
