// The events table: the meter's event log, oldest first, with names from the event
// catalogue; and, from the same section, the empty-pipe periods of each channel.
#include "platform/codepage.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablewriters.h"

#include <cstring>

namespace archives {

namespace {

constexpr uint8_t EmptyPipeBegins = 0x90;   // event 16 begins
constexpr uint8_t EmptyPipeEnds = 0x10;
constexpr uint8_t EveryPeriodEnds = 0xFA;
// "Н" and "К" (the event begins, ends) in code page 1251.
constexpr char kBegins = '\xCD';
constexpr char kEnds = '\xCA';

// Event i of the section into the first 8 bytes of `buf`; the rest stays as it was
// (nothing reads it), so one buffer serves the whole walk.
void readEvent(const QByteArray &section, qint64 i, RecordBuffer &buf)
{
    std::memcpy(buf.data(), section.constData() + i * 8, 8);
}

QString catalogueText(const ArchiveDecodeContext &context, int code)
{
    const auto it = context.eventNames.constFind(code);
    if (it == context.eventNames.constEnd())
        return QStringLiteral("255;Неизвестное событие;;");
    return QString::number(it->code) + QLatin1Char(';') + it->name + QLatin1Char(';') + it->kind + QLatin1Char(';');
}

// The catalogue cells of each code in code page 1251, made when first needed.
class CatalogueCells {
public:
    explicit CatalogueCells(const ArchiveDecodeContext &context) : context_(context) {}
    const QByteArray &of(int code)
    {
        QByteArray &cells = cells_[size_t(code)];
        if (cells.isEmpty())
            cells = codepage::toCp1251(catalogueText(context_, code));
        return cells;
    }

private:
    const ArchiveDecodeContext &context_;
    std::array<QByteArray, 128> cells_;
};

// "dd.mm.yy;hh:mm:ss" as FormatEventTime gives it; false where it gives "-1".
bool putEventTime(TableText &out, const RecordBuffer &e)
{
    EventClock c;
    if (!ReadEventClock(e, c))
        return false;
    PutTwoDigits(out, c.day);
    out.put('.');
    PutTwoDigits(out, c.month);
    out.put('.');
    PutTwoDigits(out, c.year);
    out.put(';');
    PutTwoDigits(out, c.hour);
    out.put(':');
    PutTwoDigits(out, c.minute);
    out.put(':');
    PutTwoDigits(out, c.second);
    return true;
}

// Periods from a begin (0x90 on the channel) to an end (0x10 on the channel, or 0xFA
// on any). A period that never ends is not kept.
std::vector<EmptyPipeInterval> periodsOf(const QByteArray &section, qint64 count, int channel,
                                         DecodingSession &session)
{
    std::vector<EmptyPipeInterval> periods;
    QDateTime start;
    bool open = false;
    session.progressShow(count);
    RecordBuffer e{};
    for (qint64 i = count - 1; i >= 0; --i) {
        session.progressAdvance();
        readEvent(section, i, e);
        const bool begins = e[7] == EmptyPipeBegins && e[6] == channel;
        const bool ends = open && ((e[7] == EmptyPipeEnds && e[6] == channel) || e[7] == EveryPeriodEnds);
        if (!begins && !ends)
            continue;   // an event that changes nothing needs no time
        const QDateTime t = EventDateTime(e);
        if (!t.isValid())
            continue;
        if (begins) {
            start = t;
            open = true;
        } else {
            periods.emplace_back(start, t);
            open = false;
        }
    }
    session.progressHide();
    return periods;
}

} // namespace

void WriteEventsTable(DecodingSession &session)
{
    ArchiveDecodeState &st = session.state;
    st.EmptyPipeEventCounts = {};
    st.EmptyPipeIntervals = {};
    ArchiveTableWriter writer;
    session.openTable(writer, EventsTableIndex);
    writer.write(session.headerBlock(st.schemeCode(0)) + EventsColumnLine());

    const qint64 count = session.recordsInFile(4);
    st.DumpSectionCounts[4] = count;
    const QByteArray section = session.readAt(st.DumpSectionOffsets[4], count * 8);
    session.progressShow(count);
    CatalogueCells catalogue(session.context);
    TableText &out = writer.text();
    qint64 n = 0;
    RecordBuffer e{};
    for (qint64 i = count - 1; i >= 0; --i) {
        session.progressAdvance();
        readEvent(section, i, e);
        ++n;
        const size_t rowStart = out.size();
        if (!putEventTime(out, e)) {
            out.truncate(rowStart);
            continue;
        }
        const uint8_t code = e[7], channel = e[6];
        if (code == EmptyPipeBegins && channel < EmptyPipeChannels)
            ++st.EmptyPipeEventCounts[channel];
        out.put(';');
        PutInt(out, unsigned(n));
        out.put(';');
        out.put((code & 0x80) ? kBegins : kEnds);
        out.put(';');
        out.put(catalogue.of(code & 0x7F));
        PutInt(out, channel);
        out.put(";\n");
        writer.endRow();
    }
    session.progressHide();
    session.closeTable(writer);

    for (int c = 0; c < EmptyPipeChannels; ++c) {
        if (st.EmptyPipeEventCounts[c] > 0)
            st.EmptyPipeIntervals[c] = periodsOf(section, count, c, session);
    }
}

} // namespace archives
