/*
 * Turns the text of a database error into a Russian reason with the library's wording kept behind
 * it. The text is trimmed, tested for a missing table or column whose name is pulled out of the
 * message, then searched for known phrases. The first match decides the reason, and nothing is
 * kept between calls.
 */
#include "database/errortext.h"

#include <QRegularExpression>

namespace dispatcherdb {

namespace {

// The name a "no such ..." message names, without a table alias ("s.ErrorIB").
QString namedIn(const QString &text, const QString &what)
{
    const QRegularExpression re(QStringLiteral("no such %1: ([^ ]+)").arg(what));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return QString();
    QString name = m.captured(1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot + 1) : name;
}

QString russianReason(const QString &text)
{
    // The lowered copy serves only the phrase tests; namedIn gets the text as it came, so the
    // reported name keeps its letter case.
    const QString lower = text.toLower();
    const QString table = namedIn(text, QStringLiteral("table"));
    if (!table.isEmpty())
        return QStringLiteral("в базе данных нет таблицы \"%1\"").arg(table);
    const QString column = namedIn(text, QStringLiteral("column"));
    if (!column.isEmpty())
        return QStringLiteral("в базе данных нет поля \"%1\"").arg(column);
    if (lower.contains(QStringLiteral("disk is full")))
        return QStringLiteral("нет места на диске");
    if (lower.contains(QStringLiteral("readonly")) || lower.contains(QStringLiteral("read-only")))
        return QStringLiteral("база данных доступна только для чтения");
    if (lower.contains(QStringLiteral("i/o error")))
        return QStringLiteral("ошибка ввода-вывода");
    if (lower.contains(QStringLiteral("locked")) || lower.contains(QStringLiteral("busy")))
        return QStringLiteral("база данных занята другой программой");
    if (lower.contains(QStringLiteral("not open")))
        return QStringLiteral("база данных не открыта");
    if (lower.contains(QStringLiteral("malformed")) || lower.contains(QStringLiteral("not a database")))
        return QStringLiteral("файл базы данных поврежден");
    // Empty text and messages that match nothing above both end here, so the caller always gets a
    // reason.
    return QStringLiteral("запрос к базе данных отклонен");
}

} // namespace

QString russianErrorText(const QString &libraryText)
{
    const QString text = libraryText.trimmed();
    const QString reason = russianReason(text);
    // Without library text the reason stands alone, which avoids an empty pair of parentheses.
    return text.isEmpty() ? reason : reason + QStringLiteral(" (") + text + QLatin1Char(')');
}

} // namespace dispatcherdb
