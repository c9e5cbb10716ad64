#pragma once
// The attributes of one heat system for the regional information system ("ВИС МВИТУ")
// without widgets: the resource list and its tokens, the next-post line, the
// coordinates as shown and as stored, the rules of the dialog's entries (typed or
// pasted) and the read and write of the heat system's Сост_сч row. The write changes
// only the attributes the dialog edits, on the row found when it opened; the send
// state the exchange program keeps there is left alone.
#include "workstation/views/editorsql.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace ws {

struct VisAttributes {
    int frequence = 0;          // FrequenceSend, minutes
    bool needSend = false;      // NeedSend
    QString organizationInn;    // OrganizationINN
    QString organizationName;   // OrganizationName
    QString typeObject;         // TypeObject
    QString fiasId;             // FiasId
    QString address;            // AddressObject
    double latitude = 0;        // CoordLat
    double longitude = 0;       // CoordLon
    QString resource;           // TypeResurs token
    int entrance = 0;           // NumEntranceBuilding
    QString lastSend;           // LastSendDateTime, read only
};

// The items of cbbTypeResource in order; "Канализация" is the list's first text.
const QStringList &resourceTexts();
extern const QString kInitialResourceText;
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
// One UPDATE of the edited columns of that row. False when the heat system has no
// Сост_сч row any more.
bool writeVisAttributes(const EditorSql &sql, int key, const VisAttributes &a);

} // namespace ws
