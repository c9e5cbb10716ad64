/*
 * Loads the attributes of one row of Сост_сч and writes back only the fields that changed. Around
 * that it converts between resource tokens and their Russian texts, formats coordinates and the
 * minutes to the next sending, and checks typed entries. Tokens pair with texts, and columns with
 * VisField, purely by index, so each pair of lists must keep the same order. Reading and writing
 * share one row condition and therefore reach the same row.
 */
#include "workstation/views/visattributes.h"

#include "protocol/sendtime.h"

#include <QRegularExpression>
#include <cmath>
#include <iterator>

namespace ws {

namespace {

const QStringList kTokens = {QStringLiteral("Electro"), QStringLiteral("Gas"), QStringLiteral("Heat"),
                             QStringLiteral("Water"), QStringLiteral("Drain")};

// The columns of VisField, in its order.
const char *const kVisColumns[] = {"FrequenceSend", "NeedSend",    "OrganizationINN", "OrganizationName",
                                   "TypeObject",    "FiasId",      "AddressObject",   "CoordLat",
                                   "CoordLon",      "TypeResurs", "NumEntranceBuilding"};
// This checks the count only; two swapped columns would pass and exchange their values.
static_assert(std::size(kVisColumns) == size_t(VisField::NumEntranceBuilding) + 1);

// Keeps NULL apart from a real 0, which value<T>() alone would not do for numbers.
template <class T>
std::optional<T> nullable(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.value<T>();
}

// Takes the lowest rowid if several rows share the key. Its one placeholder comes last in both
// statements, so the key must be bound last.
const QString kRowOfKey = QStringLiteral(
    "rowid = (SELECT rowid FROM \"Сост_сч\" WHERE \"код_сч\" = ? ORDER BY rowid LIMIT 1)");

} // namespace

const QString kDefaultResourceText = QStringLiteral("Тепло");

const QStringList &resourceTexts()
{
    static const QStringList texts = {QStringLiteral("Электро"), QStringLiteral("Газ"), QStringLiteral("Тепло"),
                                      QStringLiteral("Вода"), QStringLiteral("Канализация")};
    return texts;
}

// An unknown token leaves the current text standing, while ResourceToken answers an unknown text
// with an empty string.
QString ResourceText(const QString &token, const QString &current)
{
    const int i = int(kTokens.indexOf(token));
    return i >= 0 ? resourceTexts()[i] : current;
}

QString ResourceToken(const QString &text)
{
    const int i = int(resourceTexts().indexOf(text));
    return i >= 0 ? kTokens[i] : QString();
}

QStringList SplitText(const QString &text, QChar separator)
{
    return protocol::Split(text, separator);
}

// Gives "-" when sending is off, "..." when there is no usable last time, and nullopt when that
// time does not parse.
std::optional<QString> nextPostText(bool needSend, const QString &lastSend, int frequence, const QDateTime &now)
{
    if (!needSend)
        return QStringLiteral("-");
    if (lastSend.size() < 2)
        return QStringLiteral("...");
    QDateTime last;
    if (!protocol::ParseSendTime(lastSend, &last))
        return std::nullopt;
    // Moving now back by the period gives the same distance as moving the last sending forward:
    // last 10:00, period 60, now 10:45 makes due 9:45, 15 minutes apart.
    const QDateTime due = now.addSecs(-qint64(frequence) * 60);
    const qint64 ms = protocol::naiveMsBetween(due, last);
    // Whole minutes are taken from the magnitude and the sign is put back afterwards; under a
    // minute reads "0".
    const qint64 minutes = (ms < 0 ? -ms : ms) / 60000;
    return QString::number(ms > 0 ? minutes : -minutes);
}

// Always six decimals: 55.75 with a comma becomes "55,750000".
QString coordinateText(double value, QChar decimal)
{
    QString text = QString::number(value, 'f', 6);
    text.replace(QLatin1Char('.'), decimal);
    return text;
}

// Rounds down, not toward zero, so -1.2345678 becomes -1.234568.
double storedCoordinate(float value)
{
    return std::floor(double(value) * 1000000.0) / 1000000.0;
}

// The numeric rules also accept an empty text, and the signed ones a lone "-", so a half-typed
// entry passes. Only an accepted coordinate changes text.
bool entryAccepts(EntryRule rule, QString &text, QChar decimal)
{
    switch (rule) {
    case EntryRule::Digits:
        return QRegularExpression(QStringLiteral("^[0-9]*$")).match(text).hasMatch();
    case EntryRule::SignedDigits:
        return QRegularExpression(QStringLiteral("^-?[0-9]*$")).match(text).hasMatch();
    case EntryRule::Coordinate: {
        // Works on a copy so that a refused entry stays as typed. Point and comma both become the
        // given separator, and "1.2.3" fails because only one is allowed.
        QString converted = text;
        converted.replace(QLatin1Char('.'), decimal).replace(QLatin1Char(','), decimal);
        // Without the escape a point as separator would match any character.
        const QString pattern = QStringLiteral("^-?[0-9]*(%1[0-9]*)?$").arg(QRegularExpression::escape(decimal));
        if (!QRegularExpression(pattern).match(converted).hasMatch())
            return false;
        text = converted;
        return true;
    }
    case EntryRule::FreeText:
        // The texts travel in the exchange program's JSON.
        return !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\\'));
    }
    return false;
}

bool readVisAttributes(const EditorSql &sql, int key, VisAttributes &a)
{
    QSqlQuery q = sql.run(QStringLiteral("SELECT \"FrequenceSend\", \"NeedSend\", \"OrganizationINN\", \"OrganizationName\","
                                         " \"TypeObject\", \"FiasId\", \"AddressObject\", \"CoordLat\", \"CoordLon\","
                                         " \"TypeResurs\", \"NumEntranceBuilding\", \"LastSendDateTime\" FROM \"Сост_сч\""
                                         " WHERE ")
                              + kRowOfKey,
                          {key});
    // Without a row the caller's attributes stay untouched.
    if (!q.next())
        return false;
    // The indexes below follow the SELECT order. Fields not read through nullable turn NULL into
    // false or an empty text.
    a.frequence = nullable<int>(q.value(0));
    a.needSend = q.value(1).toBool();
    a.organizationInn = q.value(2).toString();
    a.organizationName = q.value(3).toString();
    a.typeObject = q.value(4).toString();
    a.fiasId = q.value(5).toString();
    a.address = q.value(6).toString();
    a.latitude = nullable<double>(q.value(7));
    a.longitude = nullable<double>(q.value(8));
    a.resource = q.value(9).toString();
    a.entrance = nullable<int>(q.value(10));
    a.lastSend = q.value(11).toString();
    return true;
}

bool writeVisChanges(const EditorSql &sql, int key, const VisChanges &changes)
{
    QStringList sets;
    QVariantList values;
    // Names and values are appended in step, so each placeholder meets its own value; two changes
    // bind three values, the key being the third.
    for (const auto &[field, value] : changes) {
        sets << QStringLiteral("\"%1\" = ?").arg(QLatin1String(kVisColumns[int(field)]));
        values << value;
    }
    // No changes count as success, and an UPDATE with an empty SET list would not be valid SQL.
    if (sets.isEmpty())
        return true;
    values << key;
    QSqlQuery q = sql.run(QStringLiteral("UPDATE \"Сост_сч\" SET ") + sets.join(QStringLiteral(", "))
                              + QStringLiteral(" WHERE ") + kRowOfKey,
                          values);
    // False when no row has the key, and also when the statement fails, as Qt then reports -1.
    return q.numRowsAffected() > 0;
}

} // namespace ws
