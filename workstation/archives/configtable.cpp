// The configuration table: the meter's impulse-input heads and, per heat system, its
// scheme and the head and channel that feed each flow, pressure and temperature.
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/tablewriters.h"

#include "platform/numformat.h"
#include "protocol/dumpbytes.h"

#include <cmath>

namespace archives {

namespace {

// The block covers bytes 256 to 895 of the file. The numeric offsets in the functions below count
// from the start of the file, not from the block.
constexpr int BlockOffset = 256;
constexpr int BlockSize = 640;
const QString kNoData = QStringLiteral("Нет данных\n");

// The configuration bytes by file offset; zeros past the end of the dump.
class ConfigBytes {
public:
    explicit ConfigBytes(const QByteArray &bytes) : bytes_(bytes) {}
    uint8_t u8(int at) const { return at < bytes_.size() ? uint8_t(bytes_[at]) : 0; }
    // Low byte first. A word with its top bit set comes out negative, which the callers'
    // shift-and-mask reads tolerate.
    int16_t i16(int at) const { return int16_t(u8(at) | (u8(at + 1) << 8)); }
    uint32_t u32(int at) const
    {
        return uint32_t(u8(at)) | (uint32_t(u8(at + 1)) << 8) | (uint32_t(u8(at + 2)) << 16) | (uint32_t(u8(at + 3)) << 24);
    }
    float f32(int at) const
    {
        const uint8_t b[4] = {u8(at), u8(at + 1), u8(at + 2), u8(at + 3)};
        return protocol::le::getFloat(b);
    }

private:
    QByteArray bytes_;
};

// Pads to eight upper-case digits, so 0x1A2B gives "00001A2B". An address of 0 reads the same as
// the mark of an unused slot.
QString hexAddress(uint32_t a)
{
    return QStringLiteral("%1").arg(a, 8, 16, QLatin1Char('0')).toUpper();
}

// Whether the block lists head slot i and marks it used.
bool headInUse(const ConfigBytes &c, int i)
{
    // Read as a signed byte: 128 and above turn negative and leave no slot in use.
    const int count = int8_t(c.u8(272));
    const int32_t mask = int8_t(c.u8(273));   // widened: its sign decides the slots from 8 on
    // The mask test stops at slot 31 because shifting a 32-bit value by 32 or more is undefined;
    // beyond that the sign alone answers. With mask byte 0x85, slots 0, 2 and 7 are used, and so
    // is each slot from 8 up to the count.
    return i < count && (i < 32 ? ((mask >> i) & 1) != 0 : mask < 0);
}

// Head lines; fills the head list. False when the dump names no slots.
bool writeHeads(const ConfigBytes &c, ArchiveDecodeState &st, ArchiveTableWriter &w)
{
    const int count = int8_t(c.u8(272));
    if (count <= 0) {
        w.write(kNoData);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!headInUse(c, i)) {
            // An unused slot gets no line in the table but still takes a place in the list:
            // writeSystem looks heads up by slot number, so skipping it would shift the ones after
            // it.
            st.ImpulseHeadList << QStringLiteral("00000000");
            continue;
        }
        const QString address = hexAddress(c.u32(288 + 4 * i));
        st.ImpulseHeadList << address;
        // Three 3-bit digits from bit 0, then a 2-bit and a 4-bit field from bits 9 and 11. The
        // word 4817 (1 + 2*8 + 3*64 + 1*512 + 2*2048) prints "t123=123 P12=12".
        const int word = c.i16(320 + 2 * i);
        w.write(QString::number(i) + QLatin1Char(':') + address + QStringLiteral(" Тип:t123=")
                + QString::number(word & 7) + QString::number((word >> 3) & 7) + QString::number((word >> 6) & 7)
                + QStringLiteral(" P12=") + QString::number((word >> 9) & 3) + QString::number((word >> 11) & 15)
                + QStringLiteral(" Ки=") + numfmt::formatFloat(QStringLiteral("0.0"), c.f32(384 + 4 * i))
                + QStringLiteral("(л/имп)\n"));
    }
    return true;
}

QString head(const ArchiveDecodeState &st, int index)
{
    // A source the head list does not hold shows as no head.
    return index < st.ImpulseHeadList.size() ? st.ImpulseHeadList[index] : QStringLiteral("00000000");
}

// Each system takes 9 bytes from 416 on: the scheme code, two bytes of flow sources, two of
// pressure sources and four of temperature sources. System 1 thus starts at 425. Needs the head
// list that writeHeads fills.
void writeSystem(const ConfigBytes &c, DecodingSession &session, int s, ArchiveTableWriter &w)
{
    ArchiveDecodeState &st = session.state;
    SchemeLookup &schemes = session.context.schemes;
    // The channel counts used by the loops below are asked for without a code, so this lookup has
    // to come before them.
    const QString text = schemes.SchemeCodeText(int8_t(c.u8(416 + 9 * s)));
    if (text == QStringLiteral("Нет"))
        return;
    QString line = QString::number(s + 1) + QStringLiteral(": ") + text;
    // Short scheme names are padded to 8 characters so that the sources line up from row to row.
    if (text.size() < 8)
        line += QString(8 - text.size(), QLatin1Char(' '));
    const int flows = c.i16(417 + 9 * s), pressures = c.i16(419 + 9 * s);
    const uint32_t temperatures = c.u32(421 + 9 * s);
    for (int ch = 0; ch < 3 && ch < schemes.LastSchemeFlowCount(); ++ch) {
        // Five bits a channel: three for the head slot, then the pulse bit. With flows = 73,
        // channel 0 reads 01001, slot 1 by pulses, and channel 1 reads 00010, slot 2 without them.
        const bool pulse = (flows >> (5 * ch + 3)) & 1;
        const int source = (flows >> (5 * ch)) & 7;
        line += QLatin1Char('G') + QString::number(ch + 1) + (pulse ? QStringLiteral("и=") : QStringLiteral("э="))
            + head(st, source) + QLatin1Char(' ');
        // Only the first two flows record their head, and only one the block marks as used;
        // otherwise the entry keeps its value, though the line still shows the source.
        if (ch < 2 && headInUse(c, source))
            st.FlowChannelHeads[s][ch] = source;
        st.FlowChannelKinds[s][ch] = pulse ? 0 : 1;
        // Two float tables, from 672 and from 720, are laid out by channel (16 bytes) and then by
        // system (4 bytes). System 1, channel 2 takes its pair from 756 and 708, in that order.
        st.FlowChannelScales[s][ch] = pulse ? std::make_pair(c.f32(720 + 4 * s + 16 * ch), c.f32(672 + 4 * s + 16 * ch))
                                            : std::make_pair(0.0f, 0.0f);
    }
    // Four bits a channel: the head slot, then one bit for the head's input, shown from 1.
    // Pressures of 0x93 give slot 3 "к1" for P1 and slot 1 "к2" for P2.
    for (int ch = 0; ch < 3 && ch < schemes.LastSchemePressCount(); ++ch) {
        line += QLatin1Char('P') + QString::number(ch + 1) + QLatin1Char('=') + head(st, (pressures >> (4 * ch)) & 7)
            + QStringLiteral("к") + QString::number(((pressures >> (4 * ch + 3)) & 1) + 1) + QLatin1Char(' ');
    }
    // Five bits a channel, with two for the input, so "к1" to "к4"; four channels need 20 bits,
    // hence the 32-bit word. A low field of 10101 means slot 5, "к3".
    for (int ch = 0; ch < 4 && ch < schemes.LastSchemeTempCount(); ++ch) {
        line += QLatin1Char('t') + QString::number(ch + 1) + QLatin1Char('=') + head(st, (temperatures >> (5 * ch)) & 7)
            + QStringLiteral("к") + QString::number(((temperatures >> (5 * ch + 3)) & 3) + 1) + QLatin1Char(' ');
    }
    w.write(line + QLatin1Char('\n'));
}

} // namespace

namespace {

// High byte first, unlike ConfigBytes. Gives 0 unless both bytes are there.
uint16_t be16(const QByteArray &b, int at)
{
    return at + 1 < b.size() ? uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])) : 0;
}

uint32_t be32(const QByteArray &b, int at)
{
    return uint32_t(be16(b, at)) << 16 | be16(b, at + 2);
}

} // namespace

// Fills the channel tables straight from the file, and replaces the configuration extra that
// readSectionTable loaded, so it must run after that. WriteConfigurationTable later leaves these
// channel tables alone when the type flags say IsVisT.
void DecodeVisTConfigBlock(DecodingSession &session)
{
    ArchiveDecodeState &st = session.state;
    st.clearChannelTables();
    // Rotor channels write no limits below, so their places rely on being zeroed here.
    st.DumpConfigExtra.fill(0);
    session.context.tables.FlowLimits = {};
    const QByteArray b = session.readAt(0, 338 + 3 * 151);
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c)
            st.FlowChannelDiameter[k][c] = float(be16(b, 260 + 26 * k + 12 + 2 * c));
    }
    for (int k = 0; k < 3; ++k) {
        const int block = 338 + 151 * k;
        for (int c = 0; c < 3; ++c) {
            // System blocks are 151 bytes apart and channels 33 apart from byte 17 of the block:
            // system 1, channel 2 starts at 338 + 151 + 17 + 66 = 572.
            const int sub = block + 17 + 33 * c;
            const bool rotor = be16(b, sub) & 1;
            const uint16_t divisor = be16(b, sub + 2);
            const uint8_t exponent = sub + 8 < b.size() ? uint8_t(b[sub + 8]) : 0;
            // A decimal number kept as an integer and a power of ten: 12345 with exponent 2 is
            // 123.45.
            const double value = double(be32(b, sub + 4)) / std::pow(10.0, exponent);
            if (rotor) {
                st.FlowChannelText[k][c] = QStringLiteral("ротор ") + numfmt::formatFloat(QStringLiteral("0.0"), value)
                    + QStringLiteral(" л/имп");
                continue;
            }
            // A range divisor of 0 gives no lower limit.
            const double gmin = divisor == 0 ? 0.0 : value / divisor;
            // The lower limit is the upper one divided by the range: 30 with divisor 250 gives
            // 0.12 to 30.
            st.FlowChannelText[k][c] = numfmt::formatFloat(QStringLiteral("0.0000"), gmin) + QStringLiteral("..")
                + numfmt::formatFloat(QStringLiteral("0.00"), value) + QStringLiteral(" м3/ч");
            // Lower then upper limit, 8 bytes a channel and 24 a system: system 1, channel 2 lands
            // at 40 and 44, and in FlowLimits at index 5.
            protocol::le::putFloat(st.DumpConfigExtra.data() + 24 * k + 8 * c, float(gmin));
            protocol::le::putFloat(st.DumpConfigExtra.data() + 24 * k + 8 * c + 4, float(value));
            session.context.tables.FlowLimits[size_t(k * 3 + c)] = {float(gmin), float(value)};
        }
        const bool second = (be32(b, block + 12) >> 16) & 0xFF;
        // A block cut short reads as type 255, which leaves the header byte as the dump had it.
        const uint8_t type = block + 119 < b.size() ? uint8_t(b[block + 119]) : 255;
        static const int kCodes[4] = {18, 33, 21, 0};
        // Types 0 to 3 become scheme codes in header bytes 12 to 14 of the state's copy; type 0
        // gives 22 instead of 18 when byte 13 of the block is not zero.
        if (type <= 3)
            st.DumpHeader[12 + k] = uint8_t(type == 0 && second ? 22 : kCodes[type]);
    }
}

// TypeFlags must already be set for this dump. The table is opened before the checks, so a dump
// without a usable block still gets one, saying there is no data.
void WriteConfigurationTable(DecodingSession &session)
{
    ArchiveDecodeState &st = session.state;
    if (!st.TypeFlags.IsVisT)
        st.clearChannelTables();   // a ВИС.Т dump's were filled from its block
    ArchiveTableWriter writer;
    session.openTable(writer, ConfigTableIndex);
    // Signed: a length of 0x8000 or more turns negative and takes the no-data way.
    const int length = protocol::le::getI16(st.DumpHeader.data() + 22);
    // A KM-5 dump's block is the meter's configuration memory, not this layout.
    if (st.TypeFlags.IsVisT || length <= 255 || HasKm5Magic(st.DumpHeader)) {
        writer.write(kNoData);
        session.closeTable(writer);
        return;
    }
    const ConfigBytes config(session.readAt(0, BlockOffset + 736));
    // Unlike the ConfigBytes above, this gets the block alone, so its offsets count from 256.
    st.ChannelFlags = ReadChannelFlags(session.readAt(BlockOffset, BlockSize));
    // The result is not needed: the systems are listed even when no head slot is named.
    writeHeads(config, st, writer);
    writer.write(QStringLiteral("Конфигурация тепловых систем:\n"));
    for (int s = 0; s < 4; ++s)
        writeSystem(config, session, s, writer);
    session.closeTable(writer);
}

} // namespace archives
