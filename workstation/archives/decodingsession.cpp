/*
 * Carries the file work of one decoding. Tables go into staged files, each entered in a list
 * between openTable() and closeTable(); commitTables() renames them into place, and the destructor
 * deletes whatever the list still holds. Reads from the dump fill the length asked for, with zeros
 * where the dump gives nothing. A step that cannot go on throws DecodeAbort, so clean-up rests on
 * the destructor. The prefix and the meter number must be set before the first table is opened,
 * since the folder is built from them.
 */
#include "workstation/archives/decodingsession.h"

#include "platform/replacingfile.h"
#include "workstation/archives/dumpheaderfacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace archives {

DecodingSession::DecodingSession(ArchiveDecodeState &s, ArchiveDecodeContext &c, QIODevice &d,
                                 const QString &out)
    : state(s), context(c), dump(d), outDir(out)
{
}

DecodingSession::~DecodingSession()
{
    // commitTables() takes entries off the list as it renames them, so the files left here were
    // never put in place.
    for (const StagedTable &t : staged_)
        QFile::remove(t.staged);
    if (!committed_ && context.decoded)
        context.decoded->clear();
}

qint64 DecodingSession::recordsInFile(int section) const
{
    // The head keeps the header's counts as unsigned numbers; a count above 2^31 is a
    // negative one and holds no record.
    DumpSectionTable table{state.DumpSectionOffsets, state.DumpSectionCounts};
    // A stored FFFFFFFF hex may arrive as 4294967295; the casts make it -1, which
    // SectionRecordsHeld() answers with 0 records.
    for (qint64 &count : table.counts)
        count = int32_t(uint32_t(count));
    return SectionRecordsHeld(table, section, state.DumpFileSize);
}

void DecodingSession::ensureTableFolder() const
{
    const QString folder = tableFolder();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw DecodeAbort{DecodeFailed, platform::cannotCreateFolderText(folder)};
    // Must come before the first table is staged and not again: the removal takes every .part file
    // in the folder, so a second run would delete the tables this decoding has already written.
    if (!leftoversRemoved_) {
        removeLeftoverTables(folder);
        leftoversRemoved_ = true;
    }
}

void DecodingSession::removeLeftoverTables(const QString &folder)
{
    // A decoding that was killed left its tables beside their names, written whole
    // (".part") or not (a working file no one holds any more).
    static const QRegularExpression anyTable(QStringLiteral(".+"));
    platform::removeLeftoverTemps(folder, anyTable);
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

void DecodingSession::openTable(ArchiveTableWriter &writer, int index)
{
    ensureTableFolder();
    const QString path = tableFolder() + QLatin1Char('/')
        + ArchiveTableFileName(prefix, serial(), index, context.tables);
    // The final path is entered although no new file stands there until commitTables(); a reader
    // in between has to ask writtenPath().
    context.tables.ArchiveTablePaths[index] = path;
    if (!writer.open(stageTable(path)))
        throw DecodeAbort{DecodeFailed, CannotWriteTableText(path, writer.errorString())};
}

void DecodingSession::closeTable(ArchiveTableWriter &writer)
{
    const bool written = writer.finish();
    if (!written) {
        const QString staged = writer.path();
        // The writer was opened on the staged name, so the final name for the message is looked up
        // in the list.
        auto it = std::find_if(staged_.begin(), staged_.end(), [&](const StagedTable &t) { return t.staged == staged; });
        throw DecodeAbort{DecodeFailed,
                          CannotWriteTableText(it != staged_.end() ? it->path : staged, writer.errorString())};
    }
}

QString DecodingSession::stageTable(const QString &path)
{
    // A table the operator made read-only (or anything but a file in its place) stays.
    const QFileInfo existing(path);
    // rename() needs write permission on the folder, not on the file it replaces, so a read-only
    // table has to be caught here.
    if (existing.exists() && (!existing.isFile() || !existing.isWritable()))
        throw DecodeAbort{DecodeFailed, CannotWriteTableText(path)};
    const QString staged = path + QStringLiteral(".part");
    // Entered before the writer creates the file, so a table that breaks off half written is
    // removed too.
    staged_.push_back({path, staged});
    return staged;
}

QString DecodingSession::writtenPath(const QString &path) const
{
    // An entry lasts until its rename, so the answer changes from the staged name to the final one
    // as the commit goes on.
    for (const StagedTable &t : staged_)
        if (t.path == path)
            return t.staged;
    return path;
}

void DecodingSession::commitTables()
{
    // rename() replaces the old table in one step; the files share the folder.
    while (!staged_.empty()) {
        const StagedTable &t = staged_.front();
        if (::rename(QFile::encodeName(t.staged).constData(), QFile::encodeName(t.path).constData()) != 0)
            throw DecodeAbort{DecodeFailed, CannotWriteTableText(t.path)};
        // Erased after the rename has succeeded and no earlier: the destructor and writtenPath()
        // take a listed file to be still under its staged name. The reference t is not valid after
        // this.
        staged_.erase(staged_.begin());
    }
    // A throw in the loop leaves this false, and the destructor then clears the typed rows as
    // well.
    committed_ = true;
}

TypedTable &DecodingSession::typedRows(int index)
{
    return (context.decoded ? *context.decoded : own_).start(index);
}

QString DecodingSession::headerBlock(int8_t schemeCode) const
{
    TableHeaderFacts f;
    f.serial = serial();
    f.address = FindMeterAddress(context.meters, serial().toInt(), state.ArchiveModelName);
    f.archiveText = HeaderTextFrom(state.DumpHeader, 0);
    f.modelText = HeaderTextFrom(state.DumpHeader, 6);
    f.F_Seven = context.F_Seven;
    f.versionText = HeaderTextFrom(state.DumpHeader, 16, 5);
    f.programVersionText = context.ProgramVersionText;
    // For a known code this call also sets the flow, pressure and temperature counts of the
    // catalogue, so building a header block changes what the LastScheme functions return.
    f.schemeText = context.schemes.SchemeCodeText(schemeCode);
    f.schemeCode = schemeCode;
    f.readingTimeText = state.ReadingTimeText;
    return TableHeaderBlock(f);
}

QByteArray DecodingSession::readAt(qint64 offset, qint64 length) const
{
    // Can stay uninitialized because readInto() sets each byte, from the dump or to zero.
    QByteArray out(int(length), Qt::Uninitialized);
    readInto(offset, out.data(), length);
    return out;
}

void DecodingSession::readInto(qint64 offset, char *bytes, qint64 length) const
{
    // pread leaves the file position alone: no seek before each block.
    qint64 got = 0;
    const auto *file = qobject_cast<QFile *>(&dump);
    // A QFile is read through its descriptor, other devices by seek() and read(). A QFile without
    // a descriptor gives -1, takes neither path and yields zeros.
    const int fd = file ? file->handle() : -1;
    if (!file && offset >= 0 && offset < state.DumpFileSize && dump.seek(offset)) {
        // A dump held in memory.
        while (got < length) {
            const qint64 n = dump.read(bytes + got, length - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    if (fd >= 0 && offset >= 0 && offset < state.DumpFileSize) {
        while (got < length) {
            const ssize_t n = ::pread(fd, bytes + got, size_t(length - got), off_t(offset + got));
            // A signal may interrupt the call before a byte arrives, which is worth a retry; end
            // of file or another error leaves the rest to the zero fill.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
    }
    if (got < length)
        std::memset(bytes + got, 0, size_t(length - got));
}

void DecodingSession::readRecord(qint64 offset, RecordBuffer &buffer) const
{
    const QByteArray bytes = readAt(offset, RecordSize);
    std::memcpy(buffer.data(), bytes.constData(), RecordSize);
}

void DecodingSession::progressShow(qint64 maximum) const
{
    // The gauge counts in int, so a larger maximum is capped at INT_MAX instead of wrapping round.
    if (context.progress)
        context.progress->start(int(std::min<qint64>(maximum, INT_MAX)));
}

void DecodingSession::progressAdvance() const
{
    if (context.progress)
        context.progress->step();
}

void DecodingSession::progressHide() const
{
    if (context.progress)
        context.progress->finish();
}

} // namespace archives
