#include "protocol/dumpfile.h"

#include "protocol/dumpfs.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace protocol {

// --- DumpWriter --------------------------------------------------------------

DumpWriter::DumpWriter(const QString &folder, const QString &dumpName)
    : folder_(folder), name_(dumpName), target_(dumpPath(folder, dumpName))
{
}

DumpWriter::~DumpWriter()
{
    abort();
}

QString DumpWriter::sibling(const QString &name) const
{
    return dumpPath(folder_, name);
}

bool DumpWriter::fail(const QString &text)
{
    error_ = text;
    return false;
}

bool DumpWriter::targetExists() const
{
    return QFileInfo(target_).isFile();
}

bool DumpWriter::create()
{
    abort();
    if (!dumpfs::openTempBeside(target_, file_))
        return fail(file_.errorString());
    if (file_.write(QByteArray(DumpHeaderSize, '\0')) != DumpHeaderSize) {
        error_ = file_.errorString();
        abort();
        return false;
    }
    return true;
}

std::optional<ResumeOrigin> DumpWriter::resumeOrigin() const
{
    QFile datFile(sibling(resumeStateFileName(name_)));
    if (!datFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = datFile.readAll();
    if (bytes.size() != ResumeState::Size + ResumeOrigin::Size)
        return std::nullopt;
    return ResumeOrigin::fromBytes(bytes.mid(ResumeState::Size));
}

DumpWriter::ResumeOutcome DumpWriter::resume(ResumeState *state, const std::optional<ResumeOrigin> &own,
                                             QString *asideName)
{
    abort();
    const QString part = sibling(partFileName(name_));
    const QString dat = sibling(resumeStateFileName(name_));
    if (!QFileInfo(part).isFile() || !QFileInfo(dat).isFile())
        return ResumeOutcome::NoResumeFiles;

    QFile datFile(dat);
    if (!datFile.open(QIODevice::ReadOnly)) {
        fail(datFile.errorString());
        return ResumeOutcome::Failed;
    }
    const QByteArray datBytes = datFile.readAll();
    datFile.close();
    const std::optional<ResumeState> saved = ResumeState::fromBytes(datBytes.left(ResumeState::Size));
    const bool withOrigin = datBytes.size() == ResumeState::Size + ResumeOrigin::Size;
    if (!saved || (datBytes.size() != ResumeState::Size && !withOrigin)) {
        fail(QStringLiteral("%1 holds no resume state").arg(dat));
        return ResumeOutcome::InvalidState;
    }
    if (own) {
        const std::optional<ResumeOrigin> origin =
            withOrigin ? ResumeOrigin::fromBytes(datBytes.mid(ResumeState::Size)) : std::nullopt;
        if (!origin || *origin != *own) {
            // Kept for whoever wants to look at it, under a name no reading takes up.
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmsszzz"));
            const QString asidePart = part + QLatin1Char('.') + stamp;
            QString why;
            if (!dumpfs::replaceFile(part, asidePart, &why)
                || !dumpfs::replaceFile(dat, dat + QLatin1Char('.') + stamp, &why)) {
                fail(why);
                return ResumeOutcome::Failed;
            }
            if (asideName)
                *asideName = QFileInfo(asidePart).fileName();
            return ResumeOutcome::NotOurs;
        }
    }

    // Claim a fresh working name, then let the .part take it over.
    if (!dumpfs::openTempBeside(target_, file_)) {
        fail(file_.errorString());
        return ResumeOutcome::Failed;
    }
    file_.close();
    QString why;
    if (!dumpfs::replaceFile(part, file_.fileName(), &why)) {
        file_.remove();
        fail(why);
        return ResumeOutcome::Failed;
    }
    if (!file_.open(QIODevice::ReadWrite) || !file_.seek(file_.size())) {
        fail(file_.errorString());
        file_.close();
        dumpfs::replaceFile(file_.fileName(), part);   // put it back for a later try
        return ResumeOutcome::Failed;
    }
    dumpfs::lockWorkingFile(file_);
    // The state is used up: a later interruption writes a new one.
    const QString usedDat = sibling(usedResumeStateFileName(name_));
    dumpfs::replaceFile(dat, usedDat);
    *state = *saved;
    return ResumeOutcome::Resumed;
}

qint64 DumpWriter::size() const
{
    return file_.isOpen() ? file_.size() : 0;
}

bool DumpWriter::append(const QByteArray &bytes)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    if (!file_.seek(file_.size()) || file_.write(bytes) != bytes.size())
        return fail(file_.errorString());
    return true;
}

bool DumpWriter::reserve(qint64 length)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    if (length < 0 || !file_.resize(file_.size() + length) || !file_.seek(file_.size()))
        return fail(file_.errorString());
    return true;
}

bool DumpWriter::writeAt(qint64 offset, const QByteArray &bytes)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    const qint64 end = file_.size();
    if (offset < 0 || offset + bytes.size() > end)
        return fail(QStringLiteral("write outside the dump"));
    const bool ok = file_.seek(offset) && file_.write(bytes) == bytes.size();
    if (!ok)
        error_ = file_.errorString();
    file_.seek(end);
    return ok;
}

QByteArray DumpWriter::readAt(qint64 offset, qint64 length)
{
    const qint64 end = file_.isOpen() ? file_.size() : 0;
    if (offset < 0 || length < 0 || offset + length > end) {
        fail(QStringLiteral("read outside the dump"));
        return {};
    }
    QByteArray bytes;
    if (file_.seek(offset))
        bytes = file_.read(length);
    const bool ok = bytes.size() == length;
    file_.seek(end);
    if (!ok) {
        fail(file_.errorString());
        return {};
    }
    return bytes;
}

bool DumpWriter::writeHeader(const DumpHeader &header)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    const qint64 end = file_.size();
    const QByteArray bytes = header.toBytes();
    const bool ok = file_.seek(0) && file_.write(bytes) == bytes.size();
    if (!ok)
        error_ = file_.errorString();
    file_.seek(qMax(end, qint64(bytes.size())));
    return ok;
}

std::optional<DumpHeader> DumpWriter::readHeader()
{
    return DumpHeader::fromBytes(readAt(0, DumpHeaderSize));
}

bool DumpWriter::linkTargetAsBackup()
{
    const QString backup = sibling(backupFileName(name_));
    // Link (or copy) under a temporary name first, so an older .bak is replaced in one step.
    QFile slot;
    if (!dumpfs::openTempBeside(backup, slot))
        return fail(slot.errorString());
    slot.close();
    slot.remove();
    const QByteArray from = QFile::encodeName(target_);
    const QByteArray to = QFile::encodeName(slot.fileName());
    if (::link(from.constData(), to.constData()) != 0 && !QFile::copy(target_, slot.fileName()))
        return fail(QStringLiteral("cannot keep %1 as %2").arg(target_, backup));
    QString why;
    if (!dumpfs::replaceFile(slot.fileName(), backup, &why)) {
        slot.remove();
        return fail(why);
    }
    return true;
}

bool DumpWriter::commit(CommitMode mode)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    if (!dumpfs::syncFile(file_))
        return fail(file_.errorString());
    if (mode == CommitMode::KeepPreviousAsBackup && targetExists() && !linkTargetAsBackup())
        return false;
    QString why;
    if (!dumpfs::replaceFile(file_.fileName(), target_, &why))
        return fail(why);
    file_.close();
    file_.setFileName(QString());
    dumpfs::syncFolderOf(target_);
    return true;
}

void DumpWriter::abort()
{
    if (!file_.isOpen())
        return;
    file_.close();
    file_.remove();
    file_.setFileName(QString());
}

DumpWriter::SuspendOutcome DumpWriter::suspend(const ResumeState &state, qint64 keepAbove,
                                               const std::optional<ResumeOrigin> &origin)
{
    if (!file_.isOpen())
        return SuspendOutcome::Removed;
    if (file_.size() <= keepAbove) {
        abort();
        return SuspendOutcome::Removed;
    }
    if (!dumpfs::syncFile(file_)) {
        fail(file_.errorString());
        return SuspendOutcome::Failed;
    }
    // The old state goes first: a .part beside a .dat that is not its own must not resume.
    // The working file is renamed while still open (and locked), so no cleaner takes it
    // for a leftover.
    const QString dat = sibling(resumeStateFileName(name_));
    QString why;
    const bool moved = dumpfs::removeIfExists(dat)
        && dumpfs::replaceFile(file_.fileName(), sibling(partFileName(name_)), &why);
    file_.close();
    file_.setFileName(QString());
    const QByteArray datBytes = state.toBytes() + (origin ? origin->toBytes() : QByteArray());
    if (!moved || !dumpfs::writeFileReplacing(dat, datBytes, &why)) {
        fail(why.isEmpty() ? QStringLiteral("cannot remove %1").arg(dat) : why);
        return SuspendOutcome::Failed;
    }
    return SuspendOutcome::Suspended;
}

// --- DumpReader --------------------------------------------------------------

bool DumpReader::open(const QString &path)
{
    file_.close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    const std::optional<DumpHeader> header = DumpHeader::fromBytes(file_.read(DumpHeaderSize));
    if (!header) {
        file_.close();
        return false;
    }
    header_ = *header;
    return true;
}

std::optional<qint64> DumpReader::entryOffset(int section, uint32_t index, int entrySize) const
{
    if (section < 0 || section >= DumpSectionCount)
        return std::nullopt;
    const DumpSectionEntry &entry = header_.sections[section];
    if (index >= entry.count)
        return std::nullopt;
    return qint64(entry.offset) + qint64(index) * entrySize;
}

QByteArray DumpReader::read(qint64 offset, qint64 length)
{
    if (!file_.isOpen() || offset < 0 || length < 0 || !file_.seek(offset))
        return {};
    return file_.read(length);
}

std::optional<DumpRecord> DumpReader::record(int section, uint32_t index)
{
    if (section == EventSection)
        return std::nullopt;
    const std::optional<qint64> offset = entryOffset(section, index, DumpRecord::Size);
    if (!offset)
        return std::nullopt;
    return DumpRecord::fromBytes(read(*offset, DumpRecord::Size));
}

std::optional<EventRecord> DumpReader::event(uint32_t index)
{
    const std::optional<qint64> offset = entryOffset(EventSection, index, EventRecord::Size);
    if (!offset)
        return std::nullopt;
    return EventRecord::fromBytes(read(*offset, EventRecord::Size));
}

} // namespace protocol
