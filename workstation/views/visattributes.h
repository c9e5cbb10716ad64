#pragma once
// The attributes of one heat system for the regional information system ("ВИС МВИТУ")
// without widgets: the resource list and its tokens, the next-post line, the
// coordinates as shown and as stored, the rules of the dialog's entries (typed or
// pasted) and the read and write of the heat system's Сост_сч row. The write changes
// only the attributes the operator changed, on the row found when it opened; the send
// state the exchange program keeps there is left alone.
#include "workstation/views/editorsql.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace ws {

// A field the row has never been given (NULL) is empty here and in the dialog.
struct VisAttributes {
    std::optional<int> frequence;      // FrequenceSend, minutes
    bool needSend = false;             // NeedSend
    QString organizationInn;           // OrganizationINN
    QString organizationName;          // OrganizationName
    QString typeObject;                // TypeObject
    QString fiasId;                    // FiasId
    QString address;                   // AddressObject
    std::optional<double> latitude;    // CoordLat
    std::optional<double> longitude;   // CoordLon
    QString resource;                  // TypeResurs token
    std::optional<int> entrance;       // NumEntranceBuilding
    QString lastSend;                  // LastSendDateTime, read only
};

// The attributes the dialog writes, each one column of the row.
enum class VisField {
    FrequenceSend,
    NeedSend,
    OrganizationINN,
    OrganizationName,
    TypeObject,
    FiasId,
    AddressObject,
    CoordLat,
    CoordLon,
    TypeResurs,
    NumEntranceBuilding,
};
// The fields the operator changed, with the values to store.
using VisChanges = std::vector<std::pair<VisField, QVariant>>;

// The items of cbbTypeResource in order.
const QStringList &resourceTexts();
// The list's text for a row that holds no known token: the dialog is a heat meter's.
extern const QString kDefaultResourceText;
// The list text of a stored token; `current` for an unknown or empty token.
QString ResourceText(const QString &token, const QString &current);
// The token of a list text; empty for any other text.
QString ResourceToken(const QString &text);

// SplitText: the pieces between separators, empty pieces dropped.
QStringList SplitText(const QString &text, QChar separator);

// The next-post line: "-" when not reported, "..." before a first post, else the
// signed whole minutes until the next post (negative: overdue). Nothing when the
// send time's pieces are not numbers.
std::optional<QString> nextPostText(bool needSend, const QString &lastSend, int frequence, const QDateTime &now);

// A coordinate as shown: fixed, 6 decimals, `decimal` as the separator.
QString coordinateText(double value, QChar decimal);
// A coordinate as stored: the typed number as a 32-bit float, cut (toward minus
// infinity) to 6 decimals.
double storedCoordinate(float value);

// The dialog's entries and what they accept; `decimal` is the system's separator.
enum class EntryRule { Digits, SignedDigits, Coordinate, FreeText };
// True when `text` (typed or pasted into the entry) is allowed; a coordinate's '.' or
// ',' is turned into `decimal` in `text`.
bool entryAccepts(EntryRule rule, QString &text, QChar decimal);

// Reads the attributes of the first Сост_сч row of heat system `key`; false when it
// has none.
bool readVisAttributes(const EditorSql &sql, int key, VisAttributes &a);
// One UPDATE of the changed columns of that row, the others left as they are (NULL
// stays NULL). False when the heat system has no Сост_сч row any more.
bool writeVisChanges(const EditorSql &sql, int key, const VisChanges &changes);

} // namespace ws
