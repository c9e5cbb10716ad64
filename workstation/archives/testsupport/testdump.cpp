/*
 * Builds meter dumps byte by byte for tests. A TestDump starts from header defaults; its chained
 * setters write straight into the header and configuration bytes, while records and events are
 * queued by section. build() puts the queues behind the header, fills in the section table and
 * applies overrides last, and writeTo() saves the result. The free functions at the end use these
 * pieces to make a synthetic year or a short hourly dump, and read an hourly count back from a
 * file.
 */
#include "workstation/archives/testsupport/testdump.h"

#include "protocol/dumpbytes.h"

#include <QFile>
#include <cstring>

namespace archives::testing {

using namespace protocol::le;

TestRecord::TestRecord(int day, int month, int year2, int hour, int minute, int second)
{
    bytes[0] = uint8_t(day);
    bytes[1] = uint8_t(month);
    bytes[2] = uint8_t(year2);
    bytes[3] = uint8_t(hour);
    bytes[4] = uint8_t(minute);
    bytes[5] = uint8_t(second);
}

TestRecord &TestRecord::setFloat(int offset, float value)
{
    putFloat(bytes.data() + offset, value);
    return *this;
}

TestRecord &TestRecord::setSystemFloat(int system, int offsetForSystem1, float value)
{
    // A system's block is 119 bytes and system counts from 0: offset 57 for system 2 lands at 57 +
    // 238 = 295.
    return setFloat(offsetForSystem1 + 119 * system, value);
}

TestRecord &TestRecord::setBytes(int offset, std::initializer_list<uint8_t> values)
{
    for (uint8_t v : values)
        bytes[offset++] = v;
    return *this;
}

TestEvent::TestEvent(int day, int month, int year2, int hour, int minute, int second, int channel, int code)
{
    bytes = {uint8_t(day), uint8_t(month), uint8_t(year2), uint8_t(hour),
             uint8_t(minute), uint8_t(second), uint8_t(channel), uint8_t(code)};
}

TestDump::TestDump()
{
    magic("DRAVL ");
    model('B');
    meterNumber(12345);
    schemes(23);
    version("06.54");
    configLength(992);
    readAt(5, 3, 21, 14, 7, 0);
}

TestDump &TestDump::magic(const char *six)
{
    // Six bytes are copied whatever the text's length, so a shorter magic must be padded, as "KM-5
    // " is.
    std::memcpy(head_.data(), six, 6);
    return *this;
}

TestDump &TestDump::model(char letter, uint8_t subType)
{
    head_[6] = uint8_t(letter);
    head_[7] = subType;
    return *this;
}

TestDump &TestDump::meterBcd(uint8_t b8, uint8_t b9, uint8_t b10, uint8_t b11)
{
    head_[8] = b8;
    head_[9] = b9;
    head_[10] = b10;
    head_[11] = b11;
    return *this;
}

TestDump &TestDump::meterNumber(uint32_t n)
{
    // Packs two decimal digits into each byte, lowest pair first: 12345 becomes 45 23 01 00 in
    // hex. Digits beyond the eighth are dropped.
    for (int i = 8; i < 12; ++i) {
        const uint32_t pair = n % 100;
        n /= 100;
        head_[i] = uint8_t((pair / 10) << 4 | (pair % 10));
    }
    return *this;
}

TestDump &TestDump::schemes(uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4)
{
    head_[12] = s1;
    head_[13] = s2;
    head_[14] = s3;
    head_[15] = s4;
    return *this;
}

TestDump &TestDump::version(const char *five)
{
    // Clearing all six bytes first keeps the tail of a longer earlier text from surviving a
    // shorter one.
    std::memset(head_.data() + 16, 0, 6);
    std::memcpy(head_.data() + 16, five, std::min<size_t>(std::strlen(five), 6));
    return *this;
}

TestDump &TestDump::configLength(int16_t length)
{
    putI16(head_.data() + 22, length);
    return *this;
}

TestDump &TestDump::readAt(int day, int month, int year2, int hour, int minute, int second)
{
    const uint8_t v[6] = {uint8_t(day), uint8_t(month), uint8_t(year2),
                          uint8_t(hour), uint8_t(minute), uint8_t(second)};
    std::memcpy(head_.data() + 24, v, 6);
    return *this;
}

TestDump &TestDump::packedDate(uint16_t value)
{
    putU16(head_.data() + 30, value);
    return *this;
}

TestDump &TestDump::headerByte(int offset, uint8_t value)
{
    head_[offset] = value;
    return *this;
}

TestDump &TestDump::headerFloat(int offset, float value)
{
    putFloat(head_.data() + offset, value);
    return *this;
}

TestDump &TestDump::configByte(int fileOffset, uint8_t value)
{
    head_[fileOffset] = value;
    return *this;
}

TestDump &TestDump::configFloat(int fileOffset, float value)
{
    putFloat(head_.data() + fileOffset, value);
    return *this;
}

TestDump &TestDump::addRecord(int section, const TestRecord &record)
{
    records_[section].push_back(record);
    return *this;
}

TestDump &TestDump::addEvent(const TestEvent &event)
{
    events_.push_back(event);
    return *this;
}

TestDump &TestDump::overrideSection(int section, uint32_t offset, uint32_t count)
{
    // Held until build(), which writes this pair over the computed one. The section's records stay
    // in the body, so a test can make the table disagree with the data.
    overrides_[section] = std::make_pair(offset, count);
    return *this;
}

TestDump &TestDump::dataOffset(int offset)
{
    dataOffset_ = offset;
    return *this;
}

QByteArray TestDump::build() const
{
    std::array<uint8_t, 992> head = head_;
    QByteArray body;
    uint32_t at = uint32_t(dataOffset_);
    auto setPair = [&head](int section, uint32_t offset, uint32_t count) {
        putU32(head.data() + 32 + 8 * section, offset);
        putU32(head.data() + 36 + 8 * section, count);
    };
    // The reverse walk stores the record added last first, so adding oldest to newest gives a
    // newest-first section. Each section starts where the one before ends: with data at 992 and
    // two hourly records, section 0 gets (992, 2) and section 1 starts at 992 + 1024 = 2016.
    for (int k = 0; k < 4; ++k) {
        setPair(k, at, uint32_t(records_[k].size()));
        for (auto it = records_[k].rbegin(); it != records_[k].rend(); ++it)
            body.append(reinterpret_cast<const char *>(it->bytes.data()), 512);
        at += uint32_t(records_[k].size() * 512);
    }
    setPair(4, at, uint32_t(events_.size()));
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        body.append(reinterpret_cast<const char *>(it->bytes.data()), 8);
    for (int k = 0; k < 5; ++k) {
        if (overrides_[k])
            setPair(k, overrides_[k]->first, overrides_[k]->second);
    }
    // dataOffset_ is also the number of header bytes kept, so it must not exceed the 992 in head.
    QByteArray out(reinterpret_cast<const char *>(head.data()), dataOffset_);
    return out + body;
}

bool TestDump::writeTo(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = build();
    return f.write(bytes) == bytes.size();
}

// Counts are multiples of step, scaled by s + 1 to tell the systems apart: step 10 for s = 1 gives
// base 20, so 40 at offset 36 and 38 at offset 40 of that system. They grow only if the caller
// raises step from record to record. The hour byte is passed separately because a QTime has no
// hour 24.
TestRecord growingRecord(const QDateTime &end, int hourByte, double step)
{
    TestRecord r(end.date().day(), end.date().month(), end.date().year() % 100, hourByte);
    r.setFloat(6, -5.0f).setFloat(24, 0.0f);
    for (int s = 0; s < 4; ++s) {
        const float base = float(step * (s + 1));
        r.setSystemFloat(s, 57, base * 0.05f).setSystemFloat(s, 36, base * 2.0f).setSystemFloat(s, 40, base * 1.9f);
        r.setSystemFloat(s, 44, base * 0.1f).setSystemFloat(s, 48, base * 2.1f).setSystemFloat(s, 52, base * 2.0f);
        r.setSystemFloat(s, 61, base * 0.1f).setSystemFloat(s, 85, 0.0f).setSystemFloat(s, 89, 0.0f);
        r.setSystemFloat(s, 97, 70.0f + s).setSystemFloat(s, 101, 50.0f + s).setSystemFloat(s, 105, 8.0f);
        r.setSystemFloat(s, 121, 40.0f).setSystemFloat(s, 109, 6.0f).setSystemFloat(s, 113, 5.0f);
        r.setSystemFloat(s, 117, 4.0f).setSystemFloat(s, 65, float(step)).setSystemFloat(s, 69, 0.0f);
        r.setSystemFloat(s, 73, 0.0f).setSystemFloat(s, 77, 0.0f).setSystemFloat(s, 81, 0.0f);
    }
    return r;
}

TestDump generatedYear(bool km5)
{
    TestDump dump;
    dump.schemes(23, 24, 16, 0);
    if (km5)
        dump.magic("KM-5  ").model('1').configLength(896).dataOffset(896).schemes(23);
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    // t is the start of the hour, which keeps a day's last record on its own date: h = 24 gives
    // 23:00 on 1 January and hour byte 24. Its step, 24, equals that of the first daily record.
    for (int h = 1; h <= 8760; ++h) {
        const QDateTime t = start.addSecs(3600LL * (h - 1));
        dump.addRecord(0, growingRecord(t, t.time().hour() + 1, h));
    }
    for (int d = 0; d < 365; ++d)
        dump.addRecord(1, growingRecord(start.addDays(d), 24, 24.0 * (d + 1)));
    for (int m = 0; m < 12; ++m)
        dump.addRecord(2, growingRecord(start.addMonths(m), 24, 720.0 * (m + 1)));
    dump.addRecord(3, growingRecord(start, 24, 8760.0));
    return dump;
}

TestDump hourlyDump(uint32_t meter, std::initializer_list<int> hours)
{
    TestDump d;
    d.meterNumber(meter);
    for (int h : hours)
        d.addRecord(0, TestRecord(1, 3, 24, h));
    return d;
}

uint32_t hourlyCountIn(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(256);
    // Combines the low two bytes of section 0's count, enough for up to 65535 records. A result of
    // 0 can also mean a file that didn't open or is shorter than 40 bytes.
    return h.size() < 40 ? 0 : uint32_t(uint8_t(h[36])) | uint32_t(uint8_t(h[37])) << 8;
}

} // namespace archives::testing
