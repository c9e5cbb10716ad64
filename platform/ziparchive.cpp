#include "platform/ziparchive.h"

#include "platform/replacingfile.h"

#include <QFile>
#include <cerrno>
#include <unzip.h>
#include <zip.h>

namespace zip {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool readCurrent(unzFile z, Entry &entry)
{
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    entry.name = QString::fromUtf8(name);
    if (unzOpenCurrentFile(z) != UNZ_OK)
        return false;
    entry.data.clear();
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0)
        entry.data.append(buffer, n);
    const bool ok = unzCloseCurrentFile(z) == UNZ_OK && n == 0;   // checks the CRC too
    return ok;
}

} // namespace

bool readAll(const QString &path, QList<Entry> &entries, QString *error)
{
    entries.clear();
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    if (!z)
        return fail(error, QStringLiteral("Файл %1 не является пакетом zip").arg(path));
    bool ok = true;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        Entry e;
        if (!readCurrent(z, e)) {
            ok = false;
            break;
        }
        entries << e;
    }
    unzClose(z);
    return ok ? true : fail(error, QStringLiteral("Пакет zip %1 повреждён").arg(path));
}

bool writeAll(const QString &path, const QList<Entry> &entries, QString *error)
{
    // The reason is the system's last error, said in Russian.
    errno = 0;
    const auto failedWrite = [&] {
        return fail(error, platform::fileWriteFailedText(path, platform::fileErrorReason(errno ? errno : EIO)));
    };
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return failedWrite();
    bool ok = true;
    for (const Entry &e : entries) {
        zip_fileinfo info{};
        const QByteArray name = e.name.toUtf8();
        ok = zipOpenNewFileInZip64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK
             && zipWriteInFileInZip(z, e.data.constData(), unsigned(e.data.size())) == ZIP_OK
             && zipCloseFileInZip(z) == ZIP_OK;
        if (!ok)
            break;
    }
    const int writeError = errno;
    ok = zipClose(z, nullptr) == ZIP_OK && ok;
    if (ok)
        return true;
    if (writeError)
        errno = writeError;
    return failedWrite();
}

} // namespace zip
