/*
 * Reads zip packages from disk into lists of entries and builds new ones, both through minizip.
 * Reading walks the package entry by entry, unpacking one at a time. Packing gives minizip a table
 * of callbacks that treat a growing byte array as its file, so a package is complete in memory
 * before writeAll() hands its bytes to the replacing writer. The failures of readAll() and
 * writeAll() leave through fail(), which fills the caller's text when one was asked for.
 */
#include "platform/ziparchive.h"

#include "platform/replacingfile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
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

// Works on the entry the handle stands at, so readAll() must have moved there first. The entry is
// opened, read to its end and closed before the next move.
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
    // The call gives the bytes unpacked, 0 at the end and a negative number on an error. An entry
    // of 150000 bytes comes as 65536, 65536 and 18928, then 0.
    while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0)
        entry.data.append(buffer, n);
    // The close stands first in the condition so that it also runs after a failed read, when n is
    // negative.
    const bool ok = unzCloseCurrentFile(z) == UNZ_OK && n == 0;   // checks the CRC too
    return ok;
}

// A zip package built in memory: minizip writes it through these calls.
struct MemoryFile {
    QByteArray data;
    // Stays within 0..data.size(): reads are cut at the end, writes extend the data, and seeks
    // outside it are refused.
    qint64 position = 0;
};

// The opaque pointer is the MemoryFile set in memoryIo(). Returning it as the stream is what lets
// the other callbacks find their data; the name and mode are not used.
voidpf ZCALLBACK openMemory(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *file = static_cast<MemoryFile *>(stream);
    // A read near the end is cut short: with 10 bytes of data, position 8 and size 5, it gives 2.
    const qint64 n = std::clamp<qint64>(file->data.size() - file->position, 0, qint64(size));
    std::memcpy(buffer, file->data.constData() + file->position, size_t(n));
    file->position += n;
    return uLong(n);
}

uLong ZCALLBACK writeMemory(voidpf, voidpf stream, const void *buffer, uLong size)
{
    auto *file = static_cast<MemoryFile *>(stream);
    const qint64 end = file->position + qint64(size);
    // Grows but never cuts: minizip goes back to fill in an entry's CRC and sizes after its data.
    // Writing 4 bytes at position 14 of 100 ends at 18 and leaves the length at 100.
    if (end > file->data.size())
        file->data.resize(end);
    std::memcpy(file->data.data() + file->position, buffer, size);
    file->position = end;
    return size;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<MemoryFile *>(stream)->position);
}

long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *file = static_cast<MemoryFile *>(stream);
    const qint64 base = origin == ZLIB_FILEFUNC_SEEK_CUR ? file->position
                        : origin == ZLIB_FILEFUNC_SEEK_END ? file->data.size()
                                                            : 0;
    const qint64 to = base + qint64(offset);
    if (to < 0 || to > file->data.size())
        return -1;
    file->position = to;
    return 0;
}

// There is nothing to release: pack() owns the MemoryFile and takes its bytes after the archive is
// closed.
int ZCALLBACK closeMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memoryError(voidpf, voidpf)
{
    return 0;
}

// The table keeps a pointer to `file`, which must outlive the archive opened with it.
zlib_filefunc64_def memoryIo(MemoryFile &file)
{
    zlib_filefunc64_def io{};
    io.zopen64_file = openMemory;
    io.zread_file = readMemory;
    io.zwrite_file = writeMemory;
    io.ztell64_file = tellMemory;
    io.zseek64_file = seekMemory;
    io.zclose_file = closeMemory;
    io.zerror_file = memoryError;
    io.opaque = &file;
    return io;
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
        // Entries read before a damaged one stay in the list even though the result is then false.
        entries << e;
    }
    unzClose(z);
    return ok ? true : fail(error, QStringLiteral("Пакет zip %1 повреждён").arg(path));
}

bool pack(const QList<Entry> &entries, QByteArray *bytes)
{
    MemoryFile memory;
    zlib_filefunc64_def io = memoryIo(memory);
    zipFile z = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &io);
    if (!z)
        return false;
    bool ok = true;
    for (const Entry &e : entries) {
        zip_fileinfo info{};
        const QByteArray name = e.name.toUtf8();
        // The steps must run in this order, and the first failure skips the rest of the chain and
        // ends the loop.
        ok = zipOpenNewFileInZip64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK
             && zipWriteInFileInZip(z, e.data.constData(), unsigned(e.data.size())) == ZIP_OK
             && zipCloseFileInZip(z) == ZIP_OK;
        if (!ok)
            break;
    }
    // Closing writes the central directory, so the bytes are a whole package only after it. It is
    // called first in the condition to release the handle even when an entry failed.
    ok = zipClose(z, nullptr) == ZIP_OK && ok;
    // On failure the caller's bytes are left as they were.
    if (ok)
        *bytes = std::move(memory.data);
    return ok;
}

bool writeAll(const QString &path, const QList<Entry> &entries, QString *error)
{
    QByteArray bytes;
    if (!pack(entries, &bytes))
        return fail(error, QStringLiteral("Пакет zip %1 не собран: не хватает памяти").arg(path));
    // Through the one writer: the file is replaced whole or stays as it was.
    QString reason;
    if (platform::writeFileReplacing(path, bytes, &reason))
        return true;
    return fail(error, platform::fileWriteFailedText(path, reason));
}

} // namespace zip
