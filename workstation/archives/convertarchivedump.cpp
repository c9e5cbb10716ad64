/*
 * Takes one dump from its first 256 bytes to committed tables. The path overload opens the file
 * and passes it to the device overload, which checks the header, hands one kind of dump to
 * ConvertSa94Dump, and for the others fills the shared decoding state before the table writers run
 * over it through a DecodingSession. The steps depend on each other: header, section table, model,
 * then tables. Bad input found early is returned as a result, while a DecodeAbort thrown later is
 * caught at the end and turned into one.
 */
#include "workstation/archives/convertarchivedump.h"

#include "platform/replacingfile.h"
#include "protocol/dumpbytes.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/sa94dump.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/tablewriters.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>

namespace archives {

// These constants can be used from other files only because the header declares them extern; a
// const at namespace scope is otherwise local to its file.
const QString CannotOpenDumpText = QStringLiteral("невозможно открыть файл");
const QString ShorterThanHeaderText = QStringLiteral("короче заголовка архива");
const QString MeterNumberNotReadText = QStringLiteral("номер счетчика в заголовке не распознан");

QString ShortDumpText(const QString &path)
{
    return QStringLiteral("Файл ") + path + QLatin1Char(' ') + ShorterThanHeaderText;
}

namespace {

constexpr qint64 kSectionTableAt = 32;
constexpr qint64 kDravelDataOffset = 992;
constexpr qint64 kConfigExtraFrom = 896;

// Clears the flag however the decoding ends, by any return or by an exception. It keeps a
// reference, so the state must outlive it.
struct RunningFlag {
    bool &flag;
    explicit RunningFlag(bool &f) : flag(f) { flag = true; }
    ~RunningFlag() { flag = false; }
};

// Turns each column's number of decimals into a number pattern: 2 gives "0.00", 0 or less gives
// "0".
void rebuildColumnFormats(ws::GlobalTables &t)
{
    for (int c = tablecolumn::Q; c <= tablecolumn::Tp; ++c) {
        const int decimals = t.ColumnDecimals[c];
        t.ColumnFormats[c] = decimals <= 0 ? QStringLiteral("0")
                                           : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    }
}

// Sections, truncation mask, configuration extra and the no-records rule.
void readSectionTable(ArchiveDecodeState &st, DecodingSession &session)
{
    const HeaderBytes &h = st.DumpHeader;
    // 64 bits wide, so that a 32-bit count times 512 cannot overflow in the size checks below.
    std::array<qint64, DumpSections> offsets{}, counts{};
    for (int k = 0; k < DumpSections; ++k) {
        // Eight bytes a section, offset then count: section 1 has them at 40 and 44.
        offsets[k] = protocol::le::getU32(h.data() + kSectionTableAt + 8 * k);
        counts[k] = protocol::le::getU32(h.data() + kSectionTableAt + 8 * k + 4);
    }
    st.ArchiveTruncatedMask = 0;
    // For this model section 1 is read as section 0 over again, so both truncation bits are set or
    // clear together.
    if (st.modelTextIs('T')) {
        offsets[1] = offsets[0];
        counts[1] = counts[0];
    }
    // Sections 0 and 1 hold 512-byte records, section 4 entries of 8 bytes. 100 records from
    // offset 1024 need a file of 52224 bytes; a shorter one sets the section's bit.
    if (counts[0] * 512 + offsets[0] > st.DumpFileSize)
        st.ArchiveTruncatedMask |= 1;
    if (counts[1] * 512 + offsets[1] > st.DumpFileSize)
        st.ArchiveTruncatedMask |= 2;
    if (counts[4] * 8 + offsets[4] > st.DumpFileSize)
        st.ArchiveTruncatedMask |= 4;

    const int length = protocol::le::getI16(h.data() + 22);
    // A length of 640 reads 384 bytes; one of 256 or less, or negative, reads none, and the dump
    // then counts as holding no configuration.
    const QByteArray configuration = session.readAt(256, std::max<qint64>(0, std::min<qint64>(length, kConfigExtraFrom) - 256));
    st.DumpHoldsConfiguration = std::any_of(configuration.begin(), configuration.end(), [](char b) { return b != 0; });
    // Zeroed first, so a dump without the extra, or with a short one, keeps nothing of an earlier
    // dump.
    st.DumpConfigExtra.fill(0);
    if (length > kConfigExtraFrom) {
        const QByteArray extra = session.readAt(kConfigExtraFrom, DumpConfigExtraSize);
        std::copy(extra.begin(), extra.end(), st.DumpConfigExtra.begin());
    }
    // A dump holds records only past its header and configuration: its own length
    // when it gives one (a .km5 or collector dump: 896), else 992.
    st.DumpDataOffset = (length >= 256 && length <= kDravelDataOffset) ? length : int(kDravelDataOffset);
    // A file of 896 bytes that gives its length as 896 ends where records would begin, so its
    // section table is dropped. The truncation mask was worked out before this and keeps its bits.
    if (st.DumpFileSize <= st.DumpDataOffset) {
        offsets.fill(0);
        counts.fill(0);
    }
    st.DumpSectionCounts = counts;
    st.DumpSectionOffsets = offsets;
    // NoteSectionDamage keeps the larger loss, so a share left from an earlier dump could hide
    // this one's.
    st.SectionDamageShares = {};
}

// Reads the header from the state, so that must be stored first. The firmware date is worked out
// from the version set just before it.
void setDumpFacts(ArchiveDecodeState &st, const QString &serial)
{
    st.ReadingTimeText = ReadingTimeText(st.DumpHeader);
    st.ArchiveMeterNumber = serial;
    st.DumpVersionText = VersionText(st.DumpHeader);
    st.DumpFirmwareVersion = FirmwareVersionNumber(st.DumpHeader);
    st.DumpFirmwareDate = FirmwareDate(st.DumpHeader, st.DumpFirmwareVersion);
}

DecodeResult refused(const QString &reason)
{
    return {DecodeRefused, reason};
}

} // namespace

DecodeResult ConvertArchiveDump(ArchiveDecodeState &state, ArchiveDecodeContext &context,
                                const QString &dumpPath, const QString &outDirArg)
{
    if (state.DecodingRunning)
        return refused(QStringLiteral("идет расшифровка другого архива"));
    QFile dump(QString(dumpPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!dump.open(QIODevice::ReadOnly))
        return {DecodeCannotOpen, CannotOpenDumpText};
    return ConvertArchiveDump(state, context, dump, outDirArg);
}

DecodeResult ConvertArchiveDump(ArchiveDecodeState &state, ArchiveDecodeContext &context, QIODevice &dump,
                                const QString &outDirArg)
{
    // Must come before the flag is raised: a refused call that had made a RunningFlag would clear
    // the flag of the decoding still running. Checked here too because this overload can be called
    // directly.
    if (state.DecodingRunning)
        return refused(QStringLiteral("идет расшифровка другого архива"));
    RunningFlag running(state.DecodingRunning);
    // No typed rows stand for a table until this decoding writes it.
    if (context.decoded)
        context.decoded->clear();

    const qint64 size = dump.size();
    // A shorter file would leave the previous dump's header in place.
    if (size < 256)
        return refused(ShorterThanHeaderText);

    // Kept apart from the state until the dump is accepted, so a refusal leaves the state's header
    // as it was. The read starts at the device's current position, so the caller passes it at its
    // start.
    HeaderBytes header{};
    if (dump.read(reinterpret_cast<char *>(header.data()), 256) != 256)
        return {DecodeCannotOpen, QStringLiteral("невозможно прочитать файл")};
    rebuildColumnFormats(context.tables);
    const bool sa94 = HasDravelMagic(header) && header[6] == 'A' && header[7] == 0;
    if (sa94) {
        // The header check has moved the device 256 bytes on.
        if (!dump.seek(0))
            return {DecodeCannotOpen, QStringLiteral("невозможно прочитать файл")};
        return ConvertSa94Dump(state, context, dump, outDirArg);
    }
    const std::optional<QString> serial = SerialText(header);
    if (!serial)
        return refused(MeterNumberNotReadText);

    const QString outDir = QString(outDirArg).replace(QLatin1Char('\\'), QLatin1Char('/'));
    ws::GlobalTables &tables = context.tables;
    // Entries of an earlier decoding would show another dump's tables.
    tables.ArchiveTablePaths = {};
    // readSectionTable and setDumpFacts work from these two fields, not from the local copy.
    state.DumpHeader = header;
    state.DumpFileSize = size;

    DecodingSession session(state, context, dump, outDir);
    try {
        readSectionTable(state, session);
        setDumpFacts(state, *serial);
        // Thrown rather than returned, so that it takes the same cleanup as a failure inside a
        // table writer.
        if (!QDir().mkpath(outDir) || !QFileInfo(outDir).isDir())
            throw DecodeAbort{DecodeFailed, platform::cannotCreateFolderText(outDir)};
        // After readSectionTable, whose configuration extra it replaces, and after setDumpFacts,
        // since it rewrites header bytes 12 to 14 in the state.
        if (header[6] == 'T')
            DecodeVisTConfigBlock(session);

        // Gets the local header, which still has the dump's own bytes 12 to 14. A serial that is
        // no number is looked up as 0.
        const ModelDecision model = DecideModel(
            header, tables.DeviceTypeNames[0], FindMeterType(context.meters, serial->toInt()));
        session.prefix = model.prefix;
        state.ArchiveModelName = model.modelName;
        // WriteConfigurationTable decides by these flags whether to clear the channel tables, so
        // they are set before it.
        state.TypeFlags = model.flags;
        state.TableBaseNames = {};
        state.TableBaseNames[0] = model.prefix;

        WriteConfigurationTable(session);
        WriteEventsTable(session);
        state.ColumnRunningValues2.fill(0.0);
        // An 'A' dump that was not handed to ConvertSa94Dump gets its configuration and events
        // tables only.
        if (header[6] == 'B')
            WriteMainBranchTables(session);
        else if (header[6] != 'A')
            WriteSecondBranchTables(session);
        // Last, so that an abort in any writer skips it.
        session.commitTables();
    } catch (const DecodeAbort &abort) {
        session.progressHide();
        // The folder keeps the tables it had; none of this decoding's is there to name.
        context.tables.ArchiveTablePaths = {};
        return {abort.code, abort.reason};
    }
    return {};
}

} // namespace archives
