#pragma once
// The modem set-up tool without its window: the command sets of the seven modem
// types, the modem configuration files under Modem/, and the dialogue that finds the
// modem's speed and writes a command list into it, logging every answer.
#include "platform/serialline.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

namespace ws {

struct ModemType {
    QString name;             // as ComboBox2 lists it
    bool probesIpr = false;   // the search asks "AT+IPR?" (else "AT" twice)
    bool simPrompt = false;   // the first writing pass asks for the SIM card
    bool followsIpr = false;  // an "AT+IPR=" command moves the port to that speed
    int pauseMs = 100;        // after each command
    QStringList commands;
};

// ModemCommandSets: type k (1..7) is entry k - 1.
const std::array<ModemType, 7> &ModemCommandSets();
// ModemSearchSpeeds, tried in this order.
const std::array<int, 5> &ModemSearchSpeeds();

// ModemConfigFile: one command a line, CR LF, code page 1251, under <program>/Modem.
class ModemConfigFile {
public:
    static QString folder(const QString &programDir);
    // Creates the folder when missing; false with "Не удалось создать папку …".
    static bool ensureFolder(const QString &programDir, QString *error);
    static QString defaultFileName(const QString &typeName) { return typeName + QStringLiteral(".txt"); }
    static bool save(const QString &path, const QStringList &lines, QString *error = nullptr);
    static bool load(const QString &path, QStringList &lines, QString *error = nullptr);
};

// How long the dialogue waits; tests use shorter read waits.
struct ModemLinkTimings {
    SerialLine::Timeouts read{2, 1, 1};   // interval, per byte, constant
    int readLimit = 20;                   // Transact's L: L + 2 reads mean no answer
    int speedChangeWaitMs = 1000;
};

class ModemSetup {
public:
    explicit ModemSetup(const ComPortMap &ports, const ModemLinkTimings &timings = {});
    ~ModemSetup();

    // FoundSpeed: the speed of the last successful search (0 at start).
    int FoundSpeed = 0;

    // What the window shows: status line, log lines, Edit1, BitBtn4.
    QString status;
    QStringList log;
    QString foundText;
    bool writeEnabled = false;
    std::function<void()> changed;   // any of the above changed, told on the working thread

    // The work's stop, set from any thread: looked at between commands and inside every
    // wait; a stopped search or writing ends at once, closing the port and asking nothing.
    void setStop(const std::atomic<bool> *stop) { stop_ = stop; }
    bool stopped() const { return stop_ && stop_->load(); }

    // OpenPort: 0 opened, 1 failed (the port is closed again on every failure).
    int OpenPort(int port, int speed);
    void closePort();
    bool portOpen() const;

    // Transact: sends the command and gathers the answer (empty when the modem gave
    // no complete one, "modem no answer" after L + 2 reads); logs command + answer.
    QString Transact(const QString &command, int readLimit = -1, int lineCount = 2);

    // SearchModem (type 1..7, port item "COMn"): true when found.
    bool SearchModem(int type, const QString &portItem);
    // InitModem: 1 written without errors, 0 otherwise.
    int InitModem(int type, const QString &portItem, const QStringList &commands);

    static const QString NoAnswer;          // "modem no answer"
    static const QString SimCardText;
    // The answer buffer's cap: a modem that talks more than this is not answering.
    static constexpr int kAnswerCap = 64 * 1024;

private:
    void notify();
    void setStatus(const QString &text);
    void addLog(const QString &line);

    // A pause that ends early once the work is stopped.
    void pause(int ms);

    const std::atomic<bool> *stop_ = nullptr;
    ComPortMap ports_;
    ModemLinkTimings timings_;
    SerialLine line_;
};

// The answer parsed from everything received: for every CR LF pair at position j
// (after the first), the text between the previous pair and it.
QString parseModemAnswer(const QByteArray &received);
int countLineEnds(const QByteArray &received);
// The log line of an exchange: CR LF pairs followed by more text become two blanks.
QString modemLogLine(const QString &command, const QString &answer);

} // namespace ws
