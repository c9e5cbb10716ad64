/*
 * Makes a dated copy of a dump when the time of day has moved far enough from its last write. The
 * dump's own modification time decides whether a copy is due, names it and is then put on it. The
 * folder is created only once a copy is due, and the data goes through a replacing file, so a
 * failed read leaves an earlier copy in place.
 */
#include "protocol/dumpbackup.h"

#include "platform/replacingfile.h"
#include "protocol/dumpnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace protocol {

namespace {

constexpr qint64 MsPerHour = 3600 * 1000;
constexpr qint64 MsPerDay = 24 * MsPerHour;

// Milliseconds on a naive local time line: no time zone or daylight-saving steps.
qint64 naiveMs(const QDateTime &t)
{
    return t.date().toJulianDay() * MsPerDay + t.time().msecsSinceStartOfDay();
}

bool copyKeepingTime(const QString &source, const QString &target, const QDateTime &lastWrite,
                     QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Файл %1 не прочитан (%2)").arg(source, in.errorString());
        return false;
    }
    platform::ReplacingFile copy(target);
    bool ok = copy.open();
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(64 * 1024);
        // Nothing read before the end means a failed read; stopping here also keeps the loop from
        // running forever.
        ok = !chunk.isEmpty() && copy.write(chunk);
    }
    // Checked before the commit, so that a partly read dump never takes the copy's name.
    if (ok && in.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Файл %1 не прочитан (%2)").arg(source, in.errorString());
        return false;
    }
    if (ok && copy.commit()) {
        // The time is set last, because writing would change it again. If the reopening fails, the
        // copy still counts as made.
        QFile done(target);
        if (done.open(QIODevice::ReadWrite))
            done.setFileTime(lastWrite, QFileDevice::FileModificationTime);
        return true;
    }
    *error = platform::fileWriteFailedText(target, copy.errorText());
    return false;
}

} // namespace

bool datedCopyDue(const QDateTime &lastWrite, const QDateTime &now)
{
    const qint64 ageMs = naiveMs(now) - naiveMs(lastWrite);
    // The sign is dropped first, so a last write ahead of the clock counts alike: -90 min gives 1
    // hour and is due, -30 min gives 0 and is not.
    const qint64 timeOfDayMs = (ageMs < 0 ? -ageMs : ageMs) % MsPerDay;
    return timeOfDayMs / MsPerHour != 0;
}

DatedCopyOutcome makeDatedCopy(const QString &folder, const QString &dumpName,
                               const QDateTime &now)
{
    DatedCopyOutcome outcome;
    const QString source = dumpPath(folder, dumpName);
    const QFileInfo info(source);
    if (!info.isFile())
        return outcome;

    const QDateTime lastWrite = info.lastModified();
    const QString copyFolder = dumpPath(folder, QString::fromLatin1(DatedCopyFolderName));
    // Filled in before the test, so a NotDue outcome carries the path too.
    outcome.copyPath = dumpPath(copyFolder, datedCopyFileName(dumpName, lastWrite));
    if (!datedCopyDue(lastWrite, now)) {
        outcome.result = DatedCopyResult::NotDue;
        return outcome;
    }
    if (!QDir().mkpath(copyFolder)) {
        outcome.result = DatedCopyResult::FolderFailed;
        outcome.errorText = platform::cannotCreateFolderText(copyFolder);
        return outcome;
    }
    outcome.result = copyKeepingTime(source, outcome.copyPath, lastWrite, &outcome.errorText)
        ? DatedCopyResult::Copied
        : DatedCopyResult::CopyFailed;
    return outcome;
}

} // namespace protocol
