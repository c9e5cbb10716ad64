#include "protocol/dumpbackup.h"

#include "protocol/dumpfs.h"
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
        *error = in.errorString();
        return false;
    }
    QFile temp;
    if (!dumpfs::openTempBeside(target, temp)) {
        *error = temp.errorString();
        return false;
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(64 * 1024);
        ok = !chunk.isEmpty() && temp.write(chunk) == chunk.size();
    }
    ok = ok && in.error() == QFileDevice::NoError && dumpfs::syncFile(temp);
    if (ok)
        temp.setFileTime(lastWrite, QFileDevice::FileModificationTime);
    if (!ok)
        *error = temp.error() != QFileDevice::NoError ? temp.errorString() : in.errorString();
    temp.close();
    if (ok && dumpfs::replaceFile(temp.fileName(), target, error))
        return true;
    temp.remove();
    return false;
}

} // namespace

bool datedCopyDue(const QDateTime &lastWrite, const QDateTime &now)
{
    const qint64 ageMs = naiveMs(now) - naiveMs(lastWrite);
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
    outcome.copyPath = dumpPath(copyFolder, datedCopyFileName(dumpName, lastWrite));
    if (!datedCopyDue(lastWrite, now)) {
        outcome.result = DatedCopyResult::NotDue;
        return outcome;
    }
    if (!QDir().mkpath(copyFolder)) {
        outcome.result = DatedCopyResult::FolderFailed;
        outcome.errorText = QString::fromLatin1(CannotCreateBdBakText);
        return outcome;
    }
    outcome.result = copyKeepingTime(source, outcome.copyPath, lastWrite, &outcome.errorText)
        ? DatedCopyResult::Copied
        : DatedCopyResult::CopyFailed;
    return outcome;
}

} // namespace protocol
