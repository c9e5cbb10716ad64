#pragma once
// The catalogues a new site starts from: the heat-system types ("КодыСистем"), the
// scheme catalogue ("КодыСхем") and the names of the meters' archive events
// ("Message_Dravel"). create-db writes the built-in ones, or a site's own catalogue
// file, into a new database; the start-up seeding still adds its own rows.
#include <QString>
#include <QStringList>
#include <vector>

class QSqlDatabase;

namespace dispatcherdb {

struct CatalogueScheme {
    QString code;          // КодСхемы, letter for letter (Latin and Cyrillic look-alikes differ)
    int digital = 63;      // Цифровое: the code the meter reports; 63 = no meter reports it
    QString name;          // Название
    int flows = 0;         // число расходов
    int temperatures = 0;  // число температур
    int pressures = 0;     // число давлений
    bool heatCounted = false;
    QString formula;       // Формула
};

// One archive event name: the event table looks a record's code up by "Код события".
struct CatalogueEvent {
    int code = 0;          // Код события: the record's code & 0x7F
    QString name;          // Наименование события
    QString kind;          // Принадлежность: "ТС" (object = heat system), "ИБ" (input head) or other
};

struct SiteCatalogue {
    QStringList systemTypes;              // Кодсистемы, Код = position + 1
    std::vector<CatalogueScheme> schemes; // appended after the start-up rows, in this order
    std::vector<CatalogueEvent> events;   // Message_Dravel, in this order
};

// The catalogue create-db writes unless told otherwise.
SiteCatalogue builtInSiteCatalogue();

// The text form of a catalogue (UTF-8): a "[КодыСистем]" section with one type name a
// line, a "[КодыСхем]" section with one scheme a line, its fields separated by ';':
// КодСхемы;Цифровое;Название;число расходов;число температур;число давлений;счет тепла
// (0 or 1);Формула, and a "[Message_Dravel]" section with one event a line:
// Код события;Наименование события;Принадлежность. Empty lines and lines beginning
// with '#' are skipped. The text written holds every row a new database gets: the
// device types (as comments: they are not a site's choice) and the start-up schemes too.
QString catalogueText(const SiteCatalogue &catalogue);
// Replaces the sections of `catalogue` that the text holds; a section it leaves out
// stays as it was. False, with *error naming the line and `catalogue` unchanged, when
// the text is not a catalogue or names a type, a scheme code or an event code twice.
bool parseCatalogueText(const QString &text, SiteCatalogue &catalogue, QString *error);

// Adds the catalogue's rows to a database that has none of its own yet: the types get
// Код 1, 2, ...; a scheme whose code the table already holds (a start-up row) is skipped;
// the events go in in their order.
bool writeSiteCatalogue(QSqlDatabase &db, const SiteCatalogue &catalogue, QString *error);

} // namespace dispatcherdb
