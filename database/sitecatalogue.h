#pragma once
// The catalogues a new site starts from: the heat-system types ("КодыСистем") and the
// scheme catalogue ("КодыСхем"). create-db writes the built-in ones, or a site's own
// catalogue file, into a new database; the start-up seeding still adds its own rows.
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

struct SiteCatalogue {
    QStringList systemTypes;              // Кодсистемы, Код = position + 1
    std::vector<CatalogueScheme> schemes; // appended after the start-up rows, in this order
};

// The catalogue create-db writes unless told otherwise.
SiteCatalogue builtInSiteCatalogue();

// The text form of a catalogue (UTF-8): a "[КодыСистем]" section with one type name a
// line and a "[КодыСхем]" section with one scheme a line, its fields separated by ';':
// КодСхемы;Цифровое;Название;число расходов;число температур;число давлений;счет тепла
// (0 or 1);Формула. Empty lines and lines beginning with '#' are skipped.
QString catalogueText(const SiteCatalogue &catalogue);
// Replaces the sections of `catalogue` that the text holds; a section it leaves out
// stays as it was. False, with *error naming the line and `catalogue` unchanged, when
// the text is not a catalogue.
bool parseCatalogueText(const QString &text, SiteCatalogue &catalogue, QString *error);

// Adds the catalogue's rows to a database that has none of its own yet: the types get
// Код 1, 2, ...; a scheme whose code the table already holds (a start-up row) is skipped.
bool writeSiteCatalogue(QSqlDatabase &db, const SiteCatalogue &catalogue, QString *error);

} // namespace dispatcherdb
