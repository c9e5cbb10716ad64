/*
 * Packs and unpacks what the programs send each other: archive requests and periods as the two
 * integer parameters of a message, and a login with its password as zero-terminated text. Encoding
 * and decoding functions form pairs that must agree on every bit position and line order. Decoding
 * reports no errors: an unknown command becomes Nothing, and an impossible date shows up later as
 * an invalid QDate.
 */
#include "protocol/messages.h"

#include "platform/codepage.h"

#include <QStringList>

namespace protocol {

const char *const MainWindowClass = "TForm1";
const char *const ExchangeWindowCaption = "Программа обмена с ТС";
const char *const ExchangeInstanceName = "MorvestaObmen";
const char *const WorkstationCaption = "Вельтрано";

// The family is tested first and on its own bits, so a request is recognised whatever options
// accompany it. The other commands must equal the whole masked value, and the control command also
// needs a known lParam, otherwise the answer is Nothing.
ArchiveReadKind classifyArchiveRead(int64_t wParam, int64_t lParam)
{
    const int v = static_cast<int>(wParam & ArchiveRequestBits::CommandMask);
    const int family = v & ArchiveRequestBits::FamilyMask;
    if (family == FamilyDravel || family == FamilyKm5)
        return ArchiveReadKind::Request;
    if (v == ArchiveCmdEndPriority)
        return ArchiveReadKind::EndPriority;
    if (v == ArchiveCmdPriorityOn)
        return ArchiveReadKind::PriorityOn;
    if (v == ArchiveCmdControl && lParam == ArchiveControlQuit)
        return ArchiveReadKind::Quit;
    if (v == ArchiveCmdControl && lParam == ArchiveControlStart)
        return ArchiveReadKind::PressStart;
    return ArchiveReadKind::Nothing;
}

int archiveRequestByte(int64_t wParam)
{
    return static_cast<int>(wParam & 0xFF);
}

uint32_t makeArchiveRequest(int family, bool append, bool dateRange, bool endless,
                            bool events, bool hourly, bool collector)
{
    using namespace ArchiveRequestBits;
    // Masked so that stray bits in the family cannot switch on options.
    uint32_t bits = static_cast<uint32_t>(family) & FamilyMask;
    if (append) bits |= Append;
    if (dateRange) bits |= DateRange;
    if (endless) bits |= EndlessRetries;
    if (events) bits |= Events;
    if (hourly) bits |= Hourly;
    if (collector) bits |= Collector;
    return bits;
}

// Takes up four of the six flags that makeArchiveRequest can set; Append and DateRange are not
// part of the options and must be read from wParam separately.
ArchiveOptions ArchiveOptions::fromRequest(int64_t wParam)
{
    ArchiveOptions o;
    o.endlessRetries = wParam & ArchiveRequestBits::EndlessRetries;
    o.events = wParam & ArchiveRequestBits::Events;
    o.hourly = wParam & ArchiveRequestBits::Hourly;
    o.collector = wParam & ArchiveRequestBits::Collector;
    return o;
}

bool ArchiveOptions::operator==(const ArchiveOptions &o) const
{
    return endlessRetries == o.endlessRetries && events == o.events && hourly == o.hourly
        && collector == o.collector;
}

QString archiveReadResultText(int result)
{
    switch (result) {
    case ArchiveRead: return QStringLiteral("Архив прочитан");
    case ArchiveNoLink: return QStringLiteral("Нет связи");
    case ArchiveStoppedByUser: return QStringLiteral("Прервано пользователем");
    case ArchiveReadError: return QStringLiteral("Ошибка чтения");
    case ArchiveDamaged: return QStringLiteral("Сбой в архиве");
    case ArchiveWriteError: return QStringLiteral("Ошибка записи");
    // An unknown code gives a null string, which a caller can tell from a real text.
    default: return QString();
    }
}

namespace {
uint8_t byteAt(int64_t value, int shift)
{
    return static_cast<uint8_t>((static_cast<uint64_t>(value) >> shift) & 0xFF);
}

// The byte counts years from 2000, while fromDates keeps the year mod 100, so only 2000 to 2099
// survive the round trip. Day or month 0 gives an invalid date.
QDate dateOf(uint8_t day, uint8_t month, uint8_t year)
{
    return QDate(2000 + year, month, day);
}
} // namespace

ArchivePeriod ArchivePeriod::fromDates(const QDate &from, const QDate &to)
{
    ArchivePeriod p;
    p.fromDay = static_cast<uint8_t>(from.day());
    p.fromMonth = static_cast<uint8_t>(from.month());
    p.fromYear = static_cast<uint8_t>(from.year() % 100);
    p.toDay = static_cast<uint8_t>(to.day());
    p.toMonth = static_cast<uint8_t>(to.month());
    p.toYear = static_cast<uint8_t>(to.year() % 100);
    return p;
}

// The from-year travels in the top byte of lParam, beside the whole to-date. 5 March 2024 to 10
// April 2024 is wParam 5 + 3 * 256 = 773 and lParam 0x1818040A: years 24 and 24, month 4, day 10.
ArchivePeriod ArchivePeriod::decode(int64_t wParam, int64_t lParam)
{
    ArchivePeriod p;
    p.fromDay = byteAt(wParam, 0);
    p.fromMonth = byteAt(wParam, 8);
    p.fromYear = byteAt(lParam, 24);
    p.toDay = byteAt(lParam, 0);
    p.toMonth = byteAt(lParam, 8);
    p.toYear = byteAt(lParam, 16);
    return p;
}

int64_t ArchivePeriod::wParam() const
{
    return fromDay + fromMonth * 256;
}

int64_t ArchivePeriod::lParam() const
{
    // Widened before multiplying, because a from-year of 128 or more would overflow a 32-bit int.
    return toDay + toMonth * 256 + toYear * 65536 + static_cast<int64_t>(fromYear) * 16777216;
}

QDate ArchivePeriod::from() const { return dateOf(fromDay, fromMonth, fromYear); }
QDate ArchivePeriod::to() const { return dateOf(toDay, toMonth, toYear); }

bool ArchivePeriod::operator==(const ArchivePeriod &o) const
{
    return fromDay == o.fromDay && fromMonth == o.fromMonth && fromYear == o.fromYear
        && toDay == o.toDay && toMonth == o.toMonth && toYear == o.toYear;
}

QByteArray VisCredentials::encode() const
{
    QByteArray bytes = codepage::toCp1251(QStringLiteral("VIS_login=") + login
                                          + QStringLiteral("\nVIS_password=") + password);
    // The zero is appended explicitly because QByteArray does not count its own terminator in
    // size(), and parse stops at this byte.
    bytes.append('\0');
    return bytes;
}

// Merges rather than replaces: a message with just a login leaves the stored password alone. As
// parse sets the flags for non-empty values only, an empty value does not erase a stored one.
void VisCredentials::updateFrom(const VisCredentials &received)
{
    if (received.hasLogin) {
        login = received.login;
        hasLogin = true;
    }
    if (received.hasPassword) {
        password = received.password;
        hasPassword = true;
    }
}

namespace {
// The text after the first '=', so a value may itself hold '='.
QString valueAfterEquals(const QString &line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}
} // namespace

VisCredentials VisCredentials::parse(const QByteArray &data)
{
    // Bytes after the first zero are ignored; without a zero the whole array is text.
    int length = data.indexOf('\0');
    if (length < 0)
        length = data.size();
    const QString text = codepage::fromCp1251(data.left(length));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    VisCredentials c;
    // The login is taken from the first non-empty line whatever its key, but the second must begin
    // with VIS_password. An empty login still leaves the line "VIS_login=", so the password stays
    // second.
    if (!lines.isEmpty()) {
        c.login = valueAfterEquals(lines.at(0));
        c.hasLogin = !c.login.isEmpty();
    }
    if (lines.size() > 1 && lines.at(1).startsWith(QLatin1String("VIS_password"))) {
        c.password = valueAfterEquals(lines.at(1));
        c.hasPassword = !c.password.isEmpty();
    }
    return c;
}

} // namespace protocol
