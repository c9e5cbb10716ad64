#include "protocol/dumpfs.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace protocol::dumpfs {

namespace {
constexpr int TempNameTries = 16;
}

bool openTempBeside(const QString &targetPath, QFile &file)
{
    for (int i = 0; i < TempNameTries; ++i) {
        const QString suffix =
            QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        file.setFileName(targetPath + QLatin1Char('.') + suffix + QStringLiteral(".tmp"));
        if (file.open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return true;
        if (QFileInfo::exists(file.fileName()))
            continue;   // name taken: draw another
        return false;   // folder missing or not writable
    }
    return false;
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
    temp.close();
    if (!replaceFile(temp.fileName(), path, error)) {
        temp.remove();
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool removeIfExists(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace protocol::dumpfs
