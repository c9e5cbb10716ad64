/*
 * Writes a dump through a working file that takes the target's name only on commit, and reads
 * finished dumps by section and index. A writing starts with create() or resume(), adds records at
 * the end, fills earlier places with writeAt() and writeHeader(), and ends with commit(),
 * suspend() or abort(). The writer's steps share one working file, one last error text and the
 * name of a used-up resume state, which is removed when the writing ends. The reader keeps the
 * header from open() and computes each record's place from it.
 */
#include "protocol/dumpfile.h"

#include "platform/replacingfile.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace protocol {

namespace {
// A file that is not there counts as removed; false means it exists and could not be deleted.
bool dumpRemoveIfExists(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}
} // namespace

// --- DumpWriter --------------------------------------------------------------

DumpWriter::DumpWriter(const QString &folder, const QString &dumpName)
    : folder_(folder), name_(dumpName), target_(dumpPath(folder, dumpName)), file_(target_)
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

// Returns false like fail(), so callers write `step || failedFile()`: true when the step worked,
// otherwise the reason is stored and the result is false.
bool DumpWriter::failedFile()
{
    return fail(file_.errorText());
}

bool DumpWriter::targetExists() const
{
    return QFileInfo(target_).isFile();
}

bool DumpWriter::create()
{
    abort();
    if (!file_.open() || !file_.write(QByteArray(DumpHeaderSize, '\0'))) {
        // The reason is taken before abort() discards the working file.
        failedFile();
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
    // A state saved without an origin is shorter and gives nothing here, as does a file of any
    // other length.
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
        fail(QStringLiteral("Файл %1 не прочитан (%2)").arg(dat, datFile.errorString()));
        return ResumeOutcome::Failed;
    }
    const QByteArray datBytes = datFile.readAll();
    datFile.close();
    const std::optional<ResumeState> saved = ResumeState::fromBytes(datBytes.left(ResumeState::Size));
    // Two lengths are valid: the state alone, or the state followed by an origin. Anything else is
    // refused before either file is touched.
    const bool withOrigin = datBytes.size() == ResumeState::Size + ResumeOrigin::Size;
    if (!saved || (datBytes.size() != ResumeState::Size && !withOrigin)) {
        fail(QStringLiteral("%1 holds no resume state").arg(dat));
        return ResumeOutcome::InvalidState;
    }
    if (own) {
        const std::optional<ResumeOrigin> origin =
            withOrigin ? ResumeOrigin::fromBytes(datBytes.mid(ResumeState::Size)) : std::nullopt;
        // A missing origin counts as a foreign one. Without `own` this whole check is skipped and
        // whichever reading left the files is continued.
        if (!origin || *origin != *own) {
            // Kept for whoever wants to look at it, under a name no reading takes up.
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmsszzz"));
            // Both files get the same stamp, so a part and its state can still be matched later.
            const QString asidePart = part + QLatin1Char('.') + stamp;
            QString why;
            if (!platform::renameReplacing(part, asidePart, &why)
                || !platform::renameReplacing(dat, dat + QLatin1Char('.') + stamp, &why)) {
                fail(why);
                return ResumeOutcome::Failed;
            }
            if (asideName)
                *asideName = QFileInfo(asidePart).fileName();
            return ResumeOutcome::NotOurs;
        }
    }

    // The part is taken over before its state is moved, so a failure here leaves the .dat in place
    // for another try.
    if (!file_.adopt(part)) {
        failedFile();
        return ResumeOutcome::Failed;
    }
    // The state is used up: a later interruption writes a new one. It stays beside the
    // reading that took it up, and goes when that reading ends, however it ends.
    const QString usedDat = sibling(usedResumeStateFileName(name_));
    platform::renameReplacing(dat, usedDat);
    usedState_ = usedDat;
    *state = *saved;
    return ResumeOutcome::Resumed;
}

qint64 DumpWriter::size() const
{
    return file_.isOpen() ? file_.size() : 0;
}

bool DumpWriter::append(const QByteArray &bytes)
{
    return file_.write(bytes) || failedFile();
}

bool DumpWriter::reserve(qint64 length)
{
    // A negative length would cut off records already written.
    if (length < 0)
        return fail(QStringLiteral("write outside the dump"));
    return file_.resize(file_.size() + length) || failedFile();
}

bool DumpWriter::writeAt(qint64 offset, const QByteArray &bytes)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    // The write must end within the file: at offset 252 of a 256-byte file 4 bytes fit, and 5 are
    // refused.
    if (offset < 0 || offset + bytes.size() > file_.size())
        return fail(QStringLiteral("write outside the dump"));
    return file_.writeAt(offset, bytes) || failedFile();
}

QByteArray DumpWriter::readAt(qint64 offset, qint64 length)
{
    const QByteArray bytes = file_.readAt(offset, length);
    // A short read counts as a failure and its partial bytes are dropped. A length of 0 gives an
    // empty result without setting an error.
    if (bytes.size() != length || length == 0) {
        if (length != 0)
            failedFile();
        return {};
    }
    return bytes;
}

bool DumpWriter::writeHeader(const DumpHeader &header)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    const QByteArray bytes = header.toBytes();
    // A file shorter than the header is lengthened first, so that the header fits inside it.
    if (file_.size() < bytes.size() && !file_.resize(bytes.size()))
        return failedFile();
    return file_.writeAt(0, bytes) || failedFile();
}

std::optional<DumpHeader> DumpWriter::readHeader()
{
    return DumpHeader::fromBytes(readAt(0, DumpHeaderSize));
}

bool DumpWriter::linkTargetAsBackup()
{
    const QString backup = sibling(backupFileName(name_));
    // Linked under a temporary name first, so an older .bak is replaced in one step; a
    // file system without hard links gets a copy.
    platform::ReplacingFile slot(backup);
    if (!slot.open())
        return fail(slot.errorText());
    const QString slotName = slot.workingPath();
    // The slot was opened only to obtain a working name. It must be gone before link(), which
    // fails when the new name exists.
    slot.discard();
    // After the link the earlier dump has two names. The later commit replaces only the target's
    // name, and the old data lives on under the other.
    if (::link(QFile::encodeName(target_).constData(), QFile::encodeName(slotName).constData()) != 0) {
        QString why;
        return platform::copyFileReplacing(target_, backup, &why) || fail(why);
    }
    QString why;
    if (!platform::renameReplacing(slotName, backup, &why)) {
        // Removes the extra name; the dump itself stays under the target's name.
        QFile::remove(slotName);
        return fail(why);
    }
    return true;
}

bool DumpWriter::commit(CommitMode mode)
{
    if (!file_.isOpen())
        return fail(QStringLiteral("no dump is being written"));
    // The backup is made while the earlier dump still holds the target's name. If it fails, the
    // commit stops with the target untouched and the working file still open.
    if (mode == CommitMode::KeepPreviousAsBackup && targetExists() && !linkTargetAsBackup())
        return false;
    if (!file_.commit())
        return failedFile();
    // Only after success: when the commit fails, the used state stays until the caller suspends or
    // aborts.
    forgetUsedState();
    return true;
}

void DumpWriter::abort()
{
    file_.discard();
    forgetUsedState();
}

void DumpWriter::forgetUsedState()
{
    // The field is emptied as the file is removed, so a second call, such as the destructor's
    // abort() after a commit, does nothing.
    if (!usedState_.isEmpty())
        QFile::remove(std::exchange(usedState_, QString()));
}

DumpWriter::SuspendOutcome DumpWriter::suspend(const ResumeState &state, qint64 keepAbove,
                                               const std::optional<ResumeOrigin> &origin)
{
    if (!file_.isOpen())
        return SuspendOutcome::Removed;
    // A file of exactly `keepAbove` bytes counts as holding no records and is discarded.
    if (file_.size() <= keepAbove) {
        abort();
        return SuspendOutcome::Removed;
    }
    // The old state goes first: a .part beside a .dat that is not its own must not resume.
    const QString dat = sibling(resumeStateFileName(name_));
    const QString part = sibling(partFileName(name_));
    if (!dumpRemoveIfExists(dat)) {
        fail(QStringLiteral("Файл %1 не удален").arg(dat));
        return SuspendOutcome::Failed;
    }
    // The new state before the part: a .part never stands without the .dat that takes it
    // up (a full disk that refuses the state leaves no .part behind). An older .part goes
    // with its state.
    if (!dumpRemoveIfExists(part)) {
        fail(QStringLiteral("Файл %1 не удален").arg(part));
        return SuspendOutcome::Failed;
    }
    const QByteArray datBytes = state.toBytes() + (origin ? origin->toBytes() : QByteArray());
    QString why;
    if (!platform::writeFileReplacing(dat, datBytes, &why)) {
        fail(platform::fileWriteFailedText(QFileInfo(dat).fileName(), why));
        return SuspendOutcome::Failed;
    }
    if (!file_.commitAs(part)) {
        // The reason is stored first; then the new state is removed, since it has no part to go
        // with it.
        failedFile();
        QFile::remove(dat);
        return SuspendOutcome::Failed;
    }
    forgetUsedState();
    return SuspendOutcome::Suspended;
}

// --- DumpReader --------------------------------------------------------------

bool DumpReader::open(const QString &path)
{
    // Closing first lets one reader open several dumps in turn. After a failed open the header of
    // the earlier dump is still held, so the result must be checked.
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

// Finds a record from the section's start: offset 1000, index 3 and entry size 20 give 1060. An
// index at or past the count gives nothing, so an empty section has no records. The index is
// widened before multiplying, which keeps the product in 64 bits.
std::optional<qint64> DumpReader::entryOffset(int section, uint32_t index, int entrySize) const
{
    if (section < 0 || section >= DumpSectionCount)
        return std::nullopt;
    const DumpSectionEntry &entry = header_.sections[section];
    if (index >= entry.count)
        return std::nullopt;
    return qint64(entry.offset) + qint64(index) * entrySize;
}

// May return fewer bytes than asked for near the end of the file; record() and event() pass such a
// piece on to fromBytes().
QByteArray DumpReader::read(qint64 offset, qint64 length)
{
    if (!file_.isOpen() || offset < 0 || length < 0 || !file_.seek(offset))
        return {};
    return file_.read(length);
}

std::optional<DumpRecord> DumpReader::record(int section, uint32_t index)
{
    // Events have their own layout and are read through event().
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
