/*
 * Records each post or status text first, then calls the test's hook, which therefore already
 * finds it stored.
 */
#include "exchange/testsupport/recordingcontext.h"

namespace testsupport {

QList<Posted> postedOf(const QList<Posted> &posted, quint32 msg)
{
    QList<Posted> out;
    for (const Posted &p : posted) {
        if (p.msg == msg)
            out.append(p);
    }
    return out;
}

QSqlDatabase RecordingContext::database()
{
    // Passing false returns the named connection without opening it.
    return connection.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(connection, false);
}

void RecordingContext::postToWorkstation(quint32 msg, qint64 w, qint64 l)
{
    posted.append({msg, w, l});
    if (onPost)
        onPost(posted.last());
}

void RecordingContext::setStatusText(int panel, const QString &text)
{
    // The mask keeps the index within four slots (5 lands in 1); the hook gets the panel unmasked.
    status[panel & 3] = text;
    if (onStatus)
        onStatus(panel, text);
}

} // namespace testsupport
