#include "platform/replacingfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int TempNameTries = 16;

// "<target>.<1 to 6 lower-case hex digits>.tmp", as the working files are named.
const QRegularExpression TempSuffix(QStringLiteral("\\.[0-9a-f]{1,6}\\.tmp$"));

// The test seam: bytes still allowed before writes fail with FaultError.
std::atomic<qint64> FaultAllowance{0};
std::atomic<int> FaultError{0};
std::atomic<bool> FaultInSync{false};

// How many of `wanted` bytes the seam lets through (all when no fault is set).
qint64 allowedBytes(qint64 wanted)
{
    if (FaultError.load() == 0)
        return wanted;
    qint64 left = FaultAllowance.load();
    qint64 take = 0;
    do {
        take = std::min(left, wanted);
    } while (!FaultAllowance.compare_exchange_weak(left, left - take));
    return take;
}

bool faultBlocksSync()
{
    return FaultError.load() != 0 && FaultInSync.load() && FaultAllowance.load() <= 0;
}

// A write that failed and was cut back frees what it had taken.
void refund(qint64 bytes)
{
    if (FaultError.load() != 0)
        FaultAllowance.fetch_add(bytes);
}

// Writes all of `size` bytes at `offset`; false with errno set and *done the bytes
// that reached the file.
// Bytes over what the file already holds count against the test seam, as only they
// need new room on a disk.
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset, qint64 *done = nullptr,
                bool takesRoom = true)
{
    qint64 written = 0;
    auto finish = [&](bool ok) {
        if (done)
            *done = written;
        return ok;
    };
    while (size > 0) {
        const qint64 allowed = takesRoom ? allowedBytes(size) : size;
        if (allowed == 0) {
            errno = FaultError.load();
            return finish(false);
        }
        const ssize_t n = ::pwrite(fd, data, size_t(allowed), off_t(offset));
        if (takesRoom && n < allowed && n >= 0)
            refund(allowed - n);
        if (n < 0) {
            if (takesRoom)
                refund(allowed);
            if (errno == EINTR)
                continue;
            return finish(false);
        }
        if (n == 0) {
            errno = EIO;
            return finish(false);
        }
        data += n;
        size -= n;
        offset += n;
        written += n;
    }
    return finish(true);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

void syncFolderOf(const QString &path)
{
    const int fd = ::open(encoded(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Removes `path` when no writer holds its lock. The lock is taken on the file itself
// and the name checked to still be that file, so a name that was renamed away or
// taken anew in between is left alone.
bool removeUnlessHeld(const QString &path)
{
    const QByteArray native = encoded(path);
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

QString fileErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("нет места на диске");
    case EFBIG: return QStringLiteral("превышен допустимый размер файла");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("папка не найдена");
    case EEXIST: return QStringLiteral("файл с таким именем уже есть");
    case EISDIR: return QStringLiteral("на месте файла находится папка");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    default:
        return QStringLiteral("сбой файловой системы (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString fileWriteFailedText(const QString &path, const QString &reason)
{
    return QStringLiteral("Ошибка записи файла %1: %2").arg(path, reason);
}

QString cannotCreateFolderText(const QString &folder)
{
    return QStringLiteral("Не удалось создать папку %1").arg(folder);
}

// --- ReplacingFile -------------------------------------------------------------

ReplacingFile::ReplacingFile(const QString &targetPath) : target_(targetPath) {}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::setTargetPath(const QString &targetPath)
{
    target_ = targetPath;
}

bool ReplacingFile::fail(int error)
{
    return failWith(error, fileErrorReason(error));
}

bool ReplacingFile::failWith(int error, const QString &text)
{
    errno_ = error;
    error_ = text;
    return false;
}

void ReplacingFile::closeFd()
{
    if (fd_ >= 0)
        ::close(fd_);   // also lets go of the lock
    fd_ = -1;
}

bool ReplacingFile::open(bool ownerOnly)
{
    discard();
    errno_ = 0;
    error_.clear();
    // An existing target keeps its access rights in the new file.
    mode_t mode = ownerOnly ? 0600 : 0666;
    struct stat existing {};
    if (!ownerOnly && ::stat(encoded(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    for (int i = 0; i < TempNameTries; ++i) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        const QString name = target_ + QLatin1Char('.') + suffix + QStringLiteral(".tmp");
        const int fd = ::open(encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;   // name taken: draw another
            return fail(errno);
        }
        if (!ownerOnly && S_ISREG(existing.st_mode))
            ::fchmod(fd, mode);   // the umask must not narrow what the old file allowed
        // A fresh file: nobody else holds it.
        ::flock(fd, LOCK_EX | LOCK_NB);
        fd_ = fd;
        working_ = name;
        size_ = 0;
        denseEnd_ = 0;
        return true;
    }
    return fail(EEXIST);
}

bool ReplacingFile::adopt(const QString &existingPath)
{
    // Claim a fresh working name, then let the existing file take it over.
    if (!open())
        return false;
    closeFd();
    QString why;
    if (!renameReplacing(existingPath, working_, &why)) {
        const int error = errno;
        ::unlink(encoded(working_).constData());
        working_.clear();
        return failWith(error, why);
    }
    const int fd = ::open(encoded(working_).constData(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        renameReplacing(working_, existingPath);   // put it back for a later try
        working_.clear();
        return fail(error);
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    size_ = st.st_size;
    denseEnd_ = size_;
    return true;
}

bool ReplacingFile::write(const QByteArray &bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool ReplacingFile::write(const char *data, qint64 size)
{
    if (fd_ < 0)
        return fail(EBADF);
    qint64 done = 0;
    if (!writeAllAt(fd_, data, size, size_, &done)) {
        const int error = errno;
        // Whatever part went to the disk is cut off again, so the file ends at a whole write.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(size_));
        refund(done);
        return fail(error);
    }
    if (denseEnd_ == size_)
        denseEnd_ += size;
    size_ += size;
    return true;
}

bool ReplacingFile::writeAt(qint64 offset, const QByteArray &bytes)
{
    if (fd_ < 0)
        return fail(EBADF);
    if (offset < 0 || offset > size_)
        return fail(EINVAL);
    // Bytes over data already written take no new room; those in a reserved area or
    // past the end do.
    const qint64 overData = std::clamp(denseEnd_ - offset, qint64(0), qint64(bytes.size()));
    qint64 placed = 0;
    if (!writeAllAt(fd_, bytes.constData(), overData, offset, nullptr, false)
        || !writeAllAt(fd_, bytes.constData() + overData, bytes.size() - overData, offset + overData, &placed)) {
        const int error = errno;
        [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(size_));
        refund(placed);
        return fail(error);
    }
    if (offset <= denseEnd_)
        denseEnd_ = std::max(denseEnd_, offset + bytes.size());
    size_ = std::max(size_, offset + bytes.size());
    return true;
}

bool ReplacingFile::resize(qint64 size)
{
    if (fd_ < 0)
        return fail(EBADF);
    if (size < 0)
        return fail(EINVAL);
    // Growing reserves a hole: its room is taken when it is written.
    if (::ftruncate(fd_, off_t(size)) != 0)
        return fail(errno);
    size_ = size;
    denseEnd_ = std::min(denseEnd_, size);
    return true;
}

QByteArray ReplacingFile::readAt(qint64 offset, qint64 length)
{
    if (fd_ < 0 || offset < 0 || length < 0 || offset + length > size_) {
        fail(EINVAL);
        return {};
    }
    QByteArray bytes(int(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            return {};
        }
        done += n;
    }
    return bytes;
}

bool ReplacingFile::commit()
{
    return commitAs(target_);
}

bool ReplacingFile::syncForCommit()
{
    if (fd_ < 0)
        return fail(EBADF);
    // Once per file: the data must be on the disk before the name points at it.
    if (faultBlocksSync())
        return fail(FaultError.load());
    if (::fsync(fd_) != 0)
        return fail(errno);
    return true;
}

bool ReplacingFile::commitAs(const QString &otherPath)
{
    if (!syncForCommit())
        return false;
    // Renamed while still open (and locked), so no cleaner takes it for a leftover.
    QString why;
    if (!renameReplacing(working_, otherPath, &why))
        return failWith(errno, why);
    closeFd();
    working_.clear();
    syncFolderOf(otherPath);
    return true;
}

bool ReplacingFile::commitNew()
{
    if (!syncForCommit())
        return false;
    // A rename that refuses an existing target, so a file that appeared meanwhile is
    // never replaced; where the file system lacks it, a second name does the same.
    const QByteArray from = encoded(working_), to = encoded(target_);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return fail(errno);
        if (::link(from.constData(), to.constData()) != 0)
            return fail(errno);
        ::unlink(from.constData());
    }
    closeFd();
    working_.clear();
    syncFolderOf(target_);
    return true;
}

void ReplacingFile::discard()
{
    if (fd_ < 0)
        return;
    ::unlink(encoded(working_).constData());
    closeFd();
    working_.clear();
    size_ = 0;
}

// --- whole files -----------------------------------------------------------------

bool writeFileReplacing(const QString &path, const QByteArray &bytes, QString *reason, bool ownerOnly)
{
    ReplacingFile file(path);
    if (file.open(ownerOnly) && file.write(bytes) && file.commit())
        return true;
    if (reason)
        *reason = file.errorText();
    return false;
}

bool copyFileReplacing(const QString &from, const QString &to, QString *reason)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = QStringLiteral("файл %1 не прочитан (%2)").arg(from, in.errorString());
        return false;
    }
    ReplacingFile out(to);
    if (!out.open()) {
        if (reason)
            *reason = out.errorText();
        return false;
    }
    constexpr qint64 Chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray block = in.read(Chunk);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            if (reason)
                *reason = QStringLiteral("файл %1 не прочитан (%2)").arg(from, in.errorString());
            return false;
        }
        if (!out.write(block)) {
            if (reason)
                *reason = out.errorText();
            return false;
        }
    }
    if (out.commit())
        return true;
    if (reason)
        *reason = out.errorText();
    return false;
}

QString freshWorkingPath(const QString &target)
{
    QString name;
    do {
        const QString suffix = QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        name = target + QLatin1Char('.') + suffix + QStringLiteral(".tmp");
    } while (QFileInfo::exists(name));
    return name;
}

bool putInPlace(const QString &written, const QString &target, QString *reason)
{
    const int fd = ::open(encoded(written).constData(), O_RDWR | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (faultBlocksSync())
            error = FaultError.load();
        else if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error == 0 && renameReplacing(written, target, reason)) {
        syncFolderOf(target);
        return true;
    }
    if (error != 0 && reason)
        *reason = fileErrorReason(error);
    ::unlink(encoded(written).constData());
    return false;
}

bool appendToFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    const auto failed = [reason](int error) {
        if (reason)
            *reason = fileErrorReason(error);
        return false;
    };
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed(errno);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    qint64 done = 0;
    if (end < 0 || !writeAllAt(fd, bytes.constData(), bytes.size(), qint64(end), &done)) {
        const int error = errno;
        if (end >= 0) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, end);
            refund(done);
        }
        ::close(fd);
        return failed(error);
    }
    ::close(fd);
    return true;
}

bool renameReplacing(const QString &from, const QString &to, QString *reason)
{
    if (std::rename(encoded(from).constData(), encoded(to).constData()) == 0)
        return true;
    const int error = errno;
    if (reason)
        *reason = fileErrorReason(error);
    errno = error;
    return false;
}

bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    return (!ca.isEmpty() && ca == cb) || fa.absoluteFilePath() == fb.absoluteFilePath();
}

QStringList removeLeftoverTemps(const QString &folder, const QRegularExpression &targetPattern)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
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

QStringList removeLeftoverTempsOf(const QString &path)
{
    const QFileInfo info(path);
    return removeLeftoverTemps(info.absolutePath(),
                               QRegularExpression(QRegularExpression::escape(info.fileName())));
}

void simulateWriteFailureAfter(qint64 bytesAllowed, int error, bool syncFails)
{
    FaultAllowance.store(bytesAllowed);
    FaultInSync.store(syncFails);
    FaultError.store(error);
}

} // namespace platform
