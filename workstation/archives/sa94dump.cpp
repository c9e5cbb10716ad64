/*
 * Turns an SA-94 dump into a configuration table, an events table and the record tables. The
 * 256-byte header is read and checked first; only then is the shared decode state filled, in steps
 * that later ones rely on: section table, dump facts, configuration, channel texts, tables. The
 * tables are written through one DecodingSession and committed together at the end. A DecodeAbort
 * thrown on the way skips the commit and becomes the returned result.
 */
#include "workstation/archives/sa94dump.h"

#include "platform/numformat.h"
#include "platform/replacingfile.h"
#include "protocol/dumpbytes.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"

#include <QDir>
#include <QFileInfo>

namespace archives {

namespace {

constexpr qint64 kSectionTableAt = 32;
// A dump of at most this many bytes is taken to hold no records; the same number serves as the
// data offset.
constexpr qint64 kNoRecordsUpTo = 992;
constexpr int kModelCodeAt = 240;
constexpr int kModelCodeSize = 10;
constexpr int kConfigAt = 256;
constexpr int kConfigSize = 256;
const QString kPrefix = QStringLiteral("SA-94");

// Offsets and counts (signed), the truncation mask; no events in any case.
void readSections(ArchiveDecodeState &st)
{
    const uint8_t *h = st.DumpHeader.data();
    std::array<qint64, DumpSections> offsets{}, counts{};
    for (int k = 0; k < DumpSections; ++k) {
        // Each section has eight bytes, a little-endian offset and then a count, so section 1 is
        // read at 40 and 44. The cast to int32_t makes 0xFFFFFFFF read as -1 rather than as a huge
        // size.
        offsets[k] = int32_t(protocol::le::getU32(h + kSectionTableAt + 8 * k));
        counts[k] = int32_t(protocol::le::getU32(h + kSectionTableAt + 8 * k + 4));
    }
    const qint64 size = st.DumpFileSize;
    st.ArchiveTruncatedMask = 0;
    // The sums are 64-bit, so a large count cannot overflow them. With offset 1024 and count 10
    // the section ends at 6144, and a smaller file sets the bit. The mask is taken from the
    // header's own values, before the lines below clear any of them.
    if (offsets[0] + 512 * counts[0] > size)
        st.ArchiveTruncatedMask |= 1;
    if (offsets[1] + 512 * counts[1] > size)
        st.ArchiveTruncatedMask |= 2;
    if (offsets[4] + 8 * counts[4] > size)
        st.ArchiveTruncatedMask |= 4;
    st.DumpConfigExtra.fill(0);
    if (size <= kNoRecordsUpTo) {
        offsets.fill(0);
        counts.fill(0);
    }
    // Cleared only after the mask was made: a cut events section still sets bit 4 although its
    // events are not decoded.
    counts[4] = 0;
    st.DumpSectionOffsets = offsets;
    st.DumpSectionCounts = counts;
    st.SectionDamageShares = {};
    st.DumpDataOffset = int(kNoRecordsUpTo);
}

void setDumpFacts(ArchiveDecodeState &st)
{
    st.DumpVersionText = VersionText(st.DumpHeader);
    st.DumpFirmwareVersion = FirmwareVersionNumber(st.DumpHeader);
    st.DumpFirmwareDate = QDate();   // bytes 30 and 31 are no firmware date here
    st.TypeFlags = DumpTypeFlags();
    st.TypeFlags.IsSa94 = true;
    st.ArchiveModelName = kPrefix;
    st.TableBaseNames = {};
    st.TableBaseNames[0] = kPrefix;
    // Must be set before readConfiguration, which hands this code to Sa94ModelScheme.
    st.Sa94SystemCode = st.DumpHeader[30];
    st.ChannelFlags = {};
    st.EmptyPipeEventCounts = {};
    st.EmptyPipeIntervals = {};
}

// Model code and configuration block into the record, and what they mean.
void readConfiguration(DecodingSession &session)
{
    Sa94Configuration &cfg = session.context.tables.Sa94Config;
    QByteArray code = session.readAt(kModelCodeAt, kModelCodeSize);
    // The code ends at its first zero; a control byte would break the table's lines.
    for (int i = 0; i < code.size(); ++i) {
        // Truncating also shortens code.size(), which ends the loop. The cast keeps bytes from
        // 0x80 up from comparing as negative and so passing for control bytes.
        if (uint8_t(code[i]) < 0x20)
            code.truncate(i);
    }
    cfg.SetModel(code.constData());
    const QByteArray block = session.readAt(kConfigAt, kConfigSize);
    cfg.DecodeConfig(reinterpret_cast<const uint8_t *>(block.constData()));
    // cfg is passed twice: by value as the configuration to interpret, and by reference to receive
    // the model name found for it.
    Sa94ModelScheme(cfg, session.state.Sa94SystemCode, session.state.Sa94, cfg);
}

// The flow texts of the last SA-94 configuration as heat system 1's; nothing else.
void setChannelTables(ArchiveDecodeState &st)
{
    // Everything is cleared first, so no channel text of a dump decoded earlier with this state
    // remains beside the two set here.
    st.clearChannelTables();
    st.FlowChannelText[0][0] = st.Sa94.FlowChannelText[0];
    st.FlowChannelText[0][1] = st.Sa94.FlowChannelText[1];
}

QString channelLine(int n, const Sa94Channel &c)
{
    return QStringLiteral("Ду%1: ").arg(n) + QString::number(ChannelDu(c)) + QStringLiteral(" Gmin: ")
        + numfmt::floatToStr(double(ChannelGmin(c))) + QStringLiteral(" Gmax: ")
        + numfmt::floatToStr(double(ChannelGmax(c))) + QLatin1Char('\n');
}

void writeConfigurationTable(DecodingSession &session, bool withConfig)
{
    // Without a configuration the table is still opened and closed, only with no lines of its own
    // written.
    ArchiveTableWriter writer;
    session.openTable(writer, ConfigTableIndex);
    if (withConfig) {
        const Sa94Configuration &cfg = session.context.tables.Sa94Config;
        // The model name is the one Sa94ModelScheme stored, so readConfiguration has to run before
        // this.
        writer.write(QStringLiteral("Модель: ") + cfg.GetModelName() + QLatin1Char('\n'));
        writer.write(QStringLiteral("Версия: ") + cfg.GetModelCode() + QLatin1Char('\n'));
        uint8_t *extra = session.state.DumpConfigExtra.data();
        for (int i = 0; i < 2; ++i) {
            const Sa94Channel c = cfg.GetChannel(uint8_t(i));
            writer.write(channelLine(i + 1, c));
            // The limits are also kept as little-endian floats, Gmin before Gmax: channel 1 at
            // bytes 0 and 4, channel 2 at 8 and 12. readSections zeroed the block, so it stays
            // zero when there is no configuration.
            protocol::le::putFloat(extra + 8 * i, float(ChannelGmin(c)));
            protocol::le::putFloat(extra + 8 * i + 4, ChannelGmax(c));
        }
    }
    session.closeTable(writer);
}

void writeEventsTable(DecodingSession &session)
{
    ArchiveTableWriter writer;
    session.openTable(writer, EventsTableIndex);
    // The heading and column line are the whole table, since no events are decoded.
    writer.write(session.headerBlock(session.state.schemeCode(0)) + EventsColumnLine());
    session.closeTable(writer);
}

} // namespace

DecodeResult ConvertSa94Dump(ArchiveDecodeState &state, ArchiveDecodeContext &context, const QString &dumpPath,
                             const QString &outDirArg)
{
    // replace() changes the string it is called on, so it works on a copy of the caller's path.
    QFile dump(QString(dumpPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!dump.open(QIODevice::ReadOnly))
        return {DecodeCannotOpen, CannotOpenDumpText};
    return ConvertSa94Dump(state, context, dump, outDirArg);
}

DecodeResult ConvertSa94Dump(ArchiveDecodeState &state, ArchiveDecodeContext &context, QIODevice &dump,
                             const QString &outDirArg)
{
    HeaderBytes header{};
    // Until the header, serial and reading time have all passed, a refusal returns with state and
    // context untouched.
    if (dump.read(reinterpret_cast<char *>(header.data()), 256) != 256)
        return {DecodeRefused, ShorterThanHeaderText};
    // Both are converted before anything is written, so a bad one refuses the dump.
    const std::optional<QString> serial = SerialText(header);
    if (!serial)
        return {DecodeRefused, MeterNumberNotReadText};
    const std::optional<QString> readingTime = FormatSa94Time(header.data() + 24);
    if (!readingTime)
        return {DecodeRefused, QStringLiteral("время чтения в заголовке не распознано")};

    const QString outDir = QString(outDirArg).replace(QLatin1Char('\\'), QLatin1Char('/'));
    state.DumpHeader = header;
    state.DumpFileSize = dump.size();
    DecodingSession session(state, context, dump, outDir);
    session.prefix = kPrefix;
    try {
        readSections(state);
        state.ReadingTimeText = *readingTime;
        state.ArchiveMeterNumber = *serial;
        // Thrown inside the try so that a folder that cannot be made takes the same way out as a
        // failure in the middle of a table.
        if (!QDir().mkpath(outDir) || !QFileInfo(outDir).isDir())
            throw DecodeAbort{DecodeFailed, platform::cannotCreateFolderText(outDir)};
        setDumpFacts(state);
        // The byte is read as signed: 1 to 127 mean a configuration is present, while 0 and 128 to
        // 255 (negative here) mean none.
        const bool withConfig = int8_t(header[31]) > 0;
        if (withConfig)
            readConfiguration(session);
        // Copies the flow texts that readConfiguration has just computed, so it has to follow it.
        setChannelTables(state);
        writeConfigurationTable(session, withConfig);
        writeEventsTable(session);
        WriteSa94ArchiveTables(session, withConfig);
        // Reached only when every table was written; an abort before this point leaves the commit
        // undone.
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
