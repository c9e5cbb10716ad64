#pragma once
// Window messages between the four programs: numbers, the windows they go to, and the
// records carried in their parameters. Readings never travel in messages; only
// commands, states and progress do.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

namespace protocol {

// Every main window has the class "TForm1"; programs find each other by caption.
extern const char *const MainWindowClass;       // "TForm1"
extern const char *const ExchangeWindowCaption; // "Программа обмена с ТС"
extern const char *const WorkstationCaption;    // "Вельтрано"
// The name the exchange program holds while it runs, its window shown or not.
extern const char *const ExchangeInstanceName;  // "MorvestaObmen"

constexpr uint32_t WM_USER_BASE = 1024;
enum MessageNumber : uint32_t {
    WM_EXCHANGE_PAUSE = WM_USER_BASE + 100, // 1124
    WM_TRAY_ICON = WM_USER_BASE + 101,      // 1125
    WM_LINK_STATE = WM_USER_BASE + 102,     // 1126
    WM_ARCHIVE_READ = WM_USER_BASE + 103,   // 1127
    WM_ARCHIVE_FILE = WM_USER_BASE + 104,   // 1128
    WM_METER_SEARCH = WM_USER_BASE + 105,   // 1129
    WM_COLLECTOR = WM_USER_BASE + 106,      // 1130
    WM_ZUNET_ADDRESS = WM_USER_BASE + 107,  // 1131
    WM_RVL_LIST = WM_USER_BASE + 110,       // 1134
    WM_ARCHIVE_DATES = WM_USER_BASE + 112,  // 1136
    WM_ZUNET_PORT = WM_USER_BASE + 113,     // 1137
};

// WM_EXCHANGE_PAUSE from the collector reader (lParam).
enum ExchangePause : int { PausePolling = 1, ResumePolling = 2 };

// WM_LINK_STATE codes (lParam); wParam is the COM port, 0 for none or a network link.
enum LinkState : int {
    LinkStarted = 1,         // the exchange program has started
    LinkConnecting = 2,      // a service command tries the COM port in wParam
    LinkFirstAnswer = 3,     // a meter answered for the first time since start
    LinkStateFour = 4,       // understood by the workstation, never sent
    LinkFirstCycleDone = 5,  // the first polling cycle has ended
    // Polling switched off ("Стоп!", the search panel) and on again: the workstation
    // tells its dispatcher that the values it shows are not refreshed meanwhile.
    LinkPollingStopped = 6,
    LinkPollingStarted = 7,
    // The poll results of the heat system whose Код_сч is wParam cannot be written to
    // the database (a full disk, a read-only file), and are written again: the
    // workstation does not show that heat system's values as current meanwhile.
    LinkDatabaseNotWritten = 8,
    LinkDatabaseWrittenAgain = 9,
};

// wParam of a WM_ARCHIVE_READ request from the workstation.
namespace ArchiveRequestBits {
constexpr uint32_t FamilyMask = 0x0003;   // 0 Dravel, 1 KM-5; 2 and 3 are commands
constexpr uint32_t Append = 0x0004;       // append to an existing dump file
constexpr uint32_t DateRange = 0x0008;    // the last period goes into the file name
constexpr uint32_t EndlessRetries = 0x1000;
constexpr uint32_t Events = 0x2000;
constexpr uint32_t Hourly = 0x4000;
constexpr uint32_t Collector = 0x8000;    // read through a data collector
constexpr uint32_t CommandMask = 0x0FFF;  // masks the option bits off a command
constexpr uint32_t OptionMask = 0xF000;   // taken from every request, commands included
} // namespace ArchiveRequestBits

enum ArchiveFamily : int { FamilyDravel = 0, FamilyKm5 = 1, FamilyTem106 = 2, FamilyNone = 3 };

// Command codes of WM_ARCHIVE_READ (wParam & 0xFFF) with their lParam.
constexpr int ArchiveCmdEndPriority = 2;
constexpr int ArchiveCmdPriorityOn = 3;
constexpr int ArchiveCmdControl = 255;
constexpr int ArchiveControlStart = 0;   // lParam of 255: press Start
constexpr int ArchiveControlQuit = 255;  // lParam of 255: quit

// What one WM_ARCHIVE_READ from the workstation asks for.
enum class ArchiveReadKind {
    Request,      // a Dravel or KM-5 archive read for the meter in lParam
    EndPriority,  // fast monitoring off
    PriorityOn,   // fast monitoring of the meter in lParam
    Quit,
    PressStart,   // switch polling on or off, or stop a running read
    Nothing,      // a command code that does nothing (a TEM-106 request included)
};
ArchiveReadKind classifyArchiveRead(int64_t wParam, int64_t lParam);
// Bits 0-7 of the request: family, append and date-range bits, as the readers get them.
int archiveRequestByte(int64_t wParam);
uint32_t makeArchiveRequest(int family, bool append, bool dateRange, bool endless,
                            bool events, bool hourly, bool collector);

// The options every WM_ARCHIVE_READ carries in bits 12-15.
struct ArchiveOptions {
    bool endlessRetries = false;
    bool events = false;
    bool hourly = false;
    bool collector = false;
    static ArchiveOptions fromRequest(int64_t wParam);
    bool operator==(const ArchiveOptions &o) const;
};

// wParam of the final WM_ARCHIVE_READ (lParam 0) that the exchange program posts.
enum ArchiveReadResult : int {
    ArchiveRead = 0,
    ArchiveNoLink = 1,
    ArchiveStoppedByUser = 2,
    ArchiveReadError = 3,
    ArchiveDamaged = 4,
    // 5 is the collector reader's own (a sector whose status is not normal).
    ArchiveWriteError = 6,   // the dump could not be written; the earlier one stays
};
// "Архив прочитан", "Нет связи", "Прервано пользователем", "Ошибка чтения",
// "Сбой в архиве", "Ошибка записи"; an empty text for other values.
QString archiveReadResultText(int result);

// lParam of a progress WM_ARCHIVE_READ (wParam the percent of the section).
enum ArchiveSection : int {
    SectionFinal = 0, SectionHourly = 1, SectionDaily = 2, SectionMonthly = 3,
    SectionYearly = 4, SectionEvents = 5,
};

// The archive period of WM_ARCHIVE_DATES: day, month and two-digit year of both ends.
struct ArchivePeriod {
    uint8_t fromDay = 0, fromMonth = 0, fromYear = 0;
    uint8_t toDay = 0, toMonth = 0, toYear = 0;

    static ArchivePeriod fromDates(const QDate &from, const QDate &to);
    static ArchivePeriod decode(int64_t wParam, int64_t lParam);
    int64_t wParam() const;
    int64_t lParam() const;
    // Dates of the 2000s (two-digit years); invalid when a field is out of range.
    QDate from() const;
    QDate to() const;
    bool operator==(const ArchivePeriod &o) const;
};

// WM_METER_SEARCH replies: wParam the family found, or 255 with a failure in lParam.
constexpr int SearchFailed = 255;
enum SearchFailure : int { SearchNoPort = 1, SearchNothingFound = 2, SearchBusy = 3 };

// WM_COLLECTOR requests (character codes) and replies.
enum CollectorCommand : int {
    CollectorOwnNumber = 32,    // ' '
    CollectorUnitAddress = 33,  // '!'
    CollectorReadList = 37,     // '%'
    CollectorDeleteMeter = 46,  // '.'
    CollectorClearFlash = 47,   // '/'
};
enum CollectorReply : int {
    ReplyOwnNumber = 160,
    ReplyUnitAddress = 161,
    ReplyUnitCount = 165,
    ReplyMeterDeleted = 174,
    ReplyFlashCleared = 175,
    ReplyBusy = 255,            // lParam 3
};

// WM_RVL_LIST reply lParam when the meter's network adapter did not take the mode.
constexpr int RvlAdapterNoAnswer = 4;

// The regional-system credentials carried by WM_COPYDATA: the text
// "VIS_login=" + login + "\nVIS_password=" + password and a zero byte, code page 1251.
struct VisCredentials {
    QString login;
    QString password;
    bool hasLogin = false;     // the record named a non-empty login
    bool hasPassword = false;  // the record named a non-empty password

    QByteArray encode() const;
    // What a received record changes of the credentials kept: only what it names.
    void updateFrom(const VisCredentials &received);
    // Reads at most data.size() bytes and stops at the first zero byte; nothing
    // beyond the record is ever looked at.
    static VisCredentials parse(const QByteArray &data);
};

} // namespace protocol
