#include "protocol/dumpfs.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protocol::dumpfs {

namespace {
constexpr int TempNameTries = 16;

// "<target>.<1 to 6 lower-case hex digits>.tmp", as openTempBeside names them.
const QRegularExpression TempSuffix(QStringLiteral("\\.[0-9a-f]{1,6}\\.tmp$"));

// Removes `path` when no writer holds its lock. The lock is taken on the file itself
// and the name checked to still be that file, so a name that was renamed away or
// taken anew in between is left alone.
bool removeUnlessHeld(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
        && ::lstat(native.constData(), &named) == 0 && named.st_dev == opened.st_dev
        && named.st_ino == opened.st_ino) {
        removed = ::unlink(native.constData()) == 0;
    }
    ::close(fd);
    return removed;
}
} // namespace

bool openTempBeside(const QString &targetPath, QFile &file)
{
    for (int i = 0; i < TempNameTries; ++i) {
        const QString suffix =
            QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        file.setFileName(targetPath + QLatin1Char('.') + suffix + QStringLiteral(".tmp"));
        if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            lockWorkingFile(file);
            return true;
        }
        if (QFileInfo::exists(file.fileName()))
            continue;   // name taken: draw another
        return false;   // folder missing or not writable
    }
    return false;
}

void lockWorkingFile(QFile &file)
{
    // A fresh file, or one this writer just took over: nobody else holds it.
    if (file.isOpen())
        ::flock(file.handle(), LOCK_EX | LOCK_NB);
}

QStringList removeStaleTemps(const QString &folder, const QRegularExpression &targetPattern)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch suffix = TempSuffix.match(name);
        if (!suffix.hasMatch())
            continue;
        const QString target = name.left(suffix.capturedStart());
        const QRegularExpressionMatch m = targetPattern.match(target);
        if (!m.hasMatch() || m.capturedStart() != 0 || m.capturedLength() != target.size())
            continue;
        if (removeUnlessHeld(dir.filePath(name)))
            removed << name;
    }
    return removed;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
        == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool syncFile(QFile &file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool writeFileReplacing(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile temp;
    if (!openTempBeside(path, temp)) {
        if (error)
            *error = temp.errorString();
        return false;
    }
    const bool written = temp.write(bytes) == bytes.size() && syncFile(temp);
    if (!written) {
        if (error)
            *error = temp.errorString();
        temp.close();
        temp.remove();
        return false;
    }
    // Renamed while still open (and locked), so no cleaner takes it for a leftover.
    if (!replaceFile(temp.fileName(), path, error)) {
        temp.close();
        temp.remove();
        return false;
    }
    temp.close();
    syncFolderOf(path);
    return true;
}

bool removeIfExists(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace protocol::dumpfs
