/*
 * Drives a modem over a COM port: one dialogue tries port speeds until the modem answers, another
 * writes a command list at the speed found. The search leaves that speed in FoundSpeed and the
 * writing opens the port with it, so a search has to succeed first. Both go through OpenPort and
 * Transact, which exchanges one command for one parsed answer and logs the pair. The rest saves
 * and loads command lists as text files.
 */
#include "workstation/core/modemsetup.h"

#include "platform/replacingfile.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFile>

namespace ws {

const QString ModemSetup::NoAnswer = QStringLiteral("modem no answer");
const QString ModemSetup::SimCardText = QStringLiteral(
    "1. Вставьте в модем SIM-карту с активированной услугой сотового оператора\n"
    "   'Передача данных по стандартному каналу' (CSD)\n2. Включите модем\n3. Нажмите ОК");

namespace {

const QByteArray kLineEnd("\r\n");

// One `ipr` flag sets both probesIpr and followsIpr: a type searched with AT+IPR? is also one
// whose port follows an AT+IPR= command. The name is read as UTF-8 because one of them is
// Cyrillic.
ModemType type(const char *name, bool ipr, bool sim, int pause, std::initializer_list<const char *> commands)
{
    ModemType t;
    t.name = QString::fromUtf8(name);
    t.probesIpr = ipr;
    t.simPrompt = sim;
    t.followsIpr = ipr;
    t.pauseMs = pause;
    for (const char *c : commands)
        t.commands << QString::fromLatin1(c);
    return t;
}

int portNumber(const QString &portItem)
{
    return portItem.mid(3).toInt();
}

} // namespace

// Order matters: the dialogue indexes with k - 1 without a bounds check, and InitModem singles out
// k == 2, so a type inserted ahead of others shifts both.
const std::array<ModemType, 7> &ModemCommandSets()
{
    static const std::array<ModemType, 7> sets = {
        type("ACORP SPRINTER@56K", false, false, 100,
             {"ATE0", "ATS0=1", "ATL1", "ATM0", "ATQ0", "ATV1", "ATX4", "AT&D0", "AT&K0", "ATS95=3", "AT&W0", "ATZ0"}),
        type("IRZ MC52i (MASTER)", true, false, 100, {"AT+IPR=9600", "ATE0", "AT&D0", "AT&W0", "AT^SMSO"}),
        type("IRZ MC52i (SLAVE)", true, true, 100,
             {"AT+IPR=9600", "ATE0", "ATS0=1", "AT&C1", "AT&D0", "AT+CBST=71,0,1", "AT&W0", "AT^SMSO"}),
        type("SIEMENS MC35i", true, true, 100,
             {"AT+IPR=9600", "ATE0", "ATS0=1", "AT&D0", "AT+CSNS=4", "AT&W0", "AT^SMSO"}),
        type("TELEOFIS RX100-R", true, true, 100, {"AT+IPR=9600", "ATE0", "ATS0=1", "AT&D0", "AT&W0"}),
        type("ZYXEL OMNI 56K", false, false, 100,
             {"ATE0", "ATS0=1", "ATL1", "ATM0", "ATQ0", "ATV1", "ATX4", "AT&D0", "AT&H0", "AT&I0", "AT&K0", "AT&B1",
              "ATS20=9", "AT*E0", "AT&N70", "AT&W0", "ATZ0"}),
        type("ОВЕН ПМ01", true, true, 200, {"AT+IPR=9600", "ATE0", "ATS0=1", "AT&D0", "AT&W"}),
    };
    return sets;
}

const std::array<int, 5> &ModemSearchSpeeds()
{
    static const std::array<int, 5> speeds = {9600, 19200, 38400, 57600, 115200};
    return speeds;
}

// ---- configuration files ----

QString ModemConfigFile::folder(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("Modem"));
}

bool ModemConfigFile::ensureFolder(const QString &programDir, QString *error)
{
    if (QDir().mkpath(folder(programDir)))
        return true;
    if (error)
        *error = platform::cannotCreateFolderText(folder(programDir));
    return false;
}

bool ModemConfigFile::save(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += codepage::toCp1251(line) + kLineEnd;
    QString reason;
    if (!platform::writeFileReplacing(path, bytes, &reason)) {
        if (error)
            *error = platform::fileWriteFailedText(path, reason);
        return false;
    }
    return true;
}

bool ModemConfigFile::load(const QString &path, QStringList &lines, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Файл команд модема %1 не прочитан (%2)").arg(path, file.errorString());
        return false;
    }
    lines.clear();
    // Splitting "ATE0\r\nATL1\r\n" at LF leaves an empty piece after the closing line end; it is
    // dropped so that a saved list loads with the same number of lines. Empty lines in the middle
    // stay.
    QList<QByteArray> raw = file.readAll().split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (QByteArray &line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << codepage::fromCp1251(line);
    }
    return true;
}

// ---- answers ----

int countLineEnds(const QByteArray &received)
{
    int count = 0;
    for (int at = received.indexOf(kLineEnd); at >= 0; at = received.indexOf(kLineEnd, at + 2))
        ++count;
    return count;
}

// `p` is the previous pair, `j` the current one, and the pieces are joined with nothing between
// them. "\r\nOK\r\n" has pairs at 0 and 4, so mid(2, 2) gives "OK". "\r\n+IPR: 9600\r\n\r\nOK\r\n"
// gives "+IPR: 9600OK"; the empty gap between neighbouring pairs is skipped.
QString parseModemAnswer(const QByteArray &received)
{
    QByteArray answer;
    int p = 0;
    for (int j = received.indexOf(kLineEnd); j >= 0; j = received.indexOf(kLineEnd, j + 2)) {
        if (j > 0 && j - p - 2 > 0)
            answer += received.mid(p + 2, j - p - 2);
        p = j;
    }
    return codepage::fromCp1251(answer);
}

QString modemLogLine(const QString &command, const QString &answer)
{
    QString line = command + answer;
    // Two blanks replace two characters, so later positions do not shift and the scan can go on at
    // at + 2. "AT\r\n" with "OK" becomes "AT  OK"; a pair at the very end is left for the loop
    // below to cut.
    for (int at = line.indexOf(QLatin1String("\r\n")); at >= 0; at = line.indexOf(QLatin1String("\r\n"), at + 2)) {
        if (at + 2 < line.size())
            line.replace(at, 2, QStringLiteral("  "));
    }
    while (line.endsWith(QLatin1String("\r\n")))
        line.chop(2);
    return line;
}

// ---- the dialogue ----

ModemSetup::ModemSetup(const ComPortMap &ports, const ModemLinkTimings &timings) : ports_(ports), timings_(timings)
{
    // Under a test's manual clock the read waits count on it, so a simulated modem
    // is given its turn before an answer is called missing.
    line_.setTimedByClock(true);
}

ModemSetup::~ModemSetup()
{
    closePort();
}

void ModemSetup::pause(int ms)
{
    currentClock().sleepMs(ms, [this] { return stopped(); });
}

void ModemSetup::notify()
{
    if (changed)
        changed();
}

void ModemSetup::setStatus(const QString &text)
{
    status = text;
    notify();
}

void ModemSetup::addLog(const QString &line)
{
    log << line;
    notify();
}

bool ModemSetup::portOpen() const
{
    return line_.isOpen();
}

void ModemSetup::closePort()
{
    line_.close();
}

int ModemSetup::OpenPort(int port, int speed)
{
    setStatus(QStringLiteral("Инициализация порта COM%1 %2...").arg(port).arg(speed));
    // Closing first lets every search speed and every writing pass call this again, whatever state
    // the line was left in.
    closePort();
    if (!line_.open(ports_.devicePath(port))) {
        const QString text = QStringLiteral("Ошибка инициализации порта COM%1").arg(port);
        setStatus(text);
        prompter().message(kMainCaption, text, Prompter::Critical);
        return 1;
    }
    line_.purge();
    line_.setTimeouts(timings_.read);
    if (!line_.setSpeed(speed)) {
        // A port whose settings did not take is closed again: left open it could not
        // be opened by the next try.
        closePort();
        prompter().message(kApplicationTitle, QStringLiteral("SetCommState failed"));
        return 1;
    }
    return 0;
}

QString ModemSetup::Transact(const QString &command, int readLimit, int lineCount)
{
    const int limit = readLimit < 0 ? timings_.readLimit : readLimit;
    QByteArray received;
    QString answer;
    // Bytes left over from an earlier command would otherwise count towards the line ends of this
    // answer.
    line_.purge();
    line_.write(codepage::toCp1251(command));
    for (int reads = 1;; ++reads) {
        const QByteArray chunk = line_.read(255);
        // The limit is tested before the chunk is used: with a limit of 20 the 22nd read ends the
        // exchange even if it brought the missing line end. A stop gives the same NoAnswer text,
        // so callers check stopped() to tell the two apart.
        if (stopped() || reads >= limit + 2 || received.size() + chunk.size() > kAnswerCap) {
            line_.purge();
            answer = NoAnswer;
            break;
        }
        received += chunk;
        // Counted over everything received: an answer split over reads is whole.
        if (countLineEnds(received) >= lineCount) {
            line_.purge();
            answer = parseModemAnswer(received);
            break;
        }
    }
    addLog(modemLogLine(command, answer));
    return answer;
}

// Each speed at which the port opens gets two commands, and only the second answer decides; the
// first exchange is also taken out of the log. FoundSpeed and writeEnabled change only on success,
// so a failed search keeps the values of an earlier one.
bool ModemSetup::SearchModem(int k, const QString &portItem)
{
    foundText.clear();
    notify();
    const ModemType &t = ModemCommandSets()[size_t(k - 1)];
    const int n = portNumber(portItem);
    for (const int speed : ModemSearchSpeeds()) {
        if (stopped())
            return false;
        if (OpenPort(n, speed) != 0)
            continue;
        log.clear();
        setStatus(QStringLiteral("Поиск модема %1 %2...").arg(portItem).arg(speed));
        Transact(QStringLiteral("AT\r\n"));
        if (!log.isEmpty())
            log.removeFirst();
        const QString answer = stopped() ? NoAnswer
                                         : Transact(t.probesIpr ? QStringLiteral("AT+IPR?\r\n") : QStringLiteral("AT\r\n"));
        // Only the beginning is compared for AT+IPR? because the speed, and possibly a joined
        // "OK", follows it: "+IPR: 9600OK" passes. The plain AT probe must match "OK" exactly.
        const bool found = t.probesIpr ? answer.left(4) == QLatin1String("+IPR") : answer == QLatin1String("OK");
        closePort();
        if (stopped())
            return false;
        if (found) {
            writeEnabled = true;
            FoundSpeed = speed;
            foundText = portItem + QLatin1Char(' ') + QString::number(FoundSpeed);
            setStatus(QStringLiteral("Модем найден"));
            return true;
        }
    }
    setStatus(QStringLiteral("Модем не найден"));
    return false;
}

// One turn of the outer loop is one pass over the whole list, starting with opening the port. A
// new pass follows a speed change, a first pass that ended in silence, or the operator's wish to
// repeat; `errors` starts at 0 in each. Needs k in 1..7.
int ModemSetup::InitModem(int k, const QString &portItem, const QStringList &commands)
{
    const ModemType &t = ModemCommandSets()[size_t(k - 1)];
    const int n = portNumber(portItem);
    int failedPasses = 0;
    int speedChanges = 0;
    bool firstPass = true;
    for (;;) {
        int errors = 0;
        if (stopped() || OpenPort(n, FoundSpeed) != 0)
            return 0;
        setStatus(QStringLiteral("Инициализация модема..."));
        log.clear();
        if (t.simPrompt && firstPass && !stopped()) {
            prompter().message(kApplicationTitle, SimCardText);
        } else if (!firstPass && (t.simPrompt || k == 2)) {
            // k == 2 is the one type that follows AT+IPR without a SIM prompt, so the condition
            // covers exactly the types whose speed may have changed since the last pass.
            foundText = portItem + QLatin1Char(' ') + QString::number(FoundSpeed);
            notify();
        }
        firstPass = false;

        bool failed = false, newSpeed = false;
        for (int i = 0; i < commands.size(); ++i) {
            const QString &line = commands[i];
            // The bare command stands at index i while the modem works. Transact appends the
            // finished exchange at i + 1, and removing entry i moves it into place, so log entry i
            // belongs to command i.
            addLog(line);
            const QString answer = Transact(line + QStringLiteral("\r\n"));
            pause(t.pauseMs);
            if (i < log.size())
                log.removeAt(i);
            notify();
            if (stopped()) {
                closePort();
                return 0;
            }
            // ERROR is only counted and the list goes on, while silence ends the pass. Any other
            // answer, an empty one included, counts as done.
            if (answer == QLatin1String("ERROR"))
                ++errors;
            else if (answer == NoAnswer) {
                failed = true;
                break;
            }
            // mid(7) skips "AT+IPR=". With FoundSpeed 115200, "AT+IPR=9600" gives 9600: the port
            // is closed, the wait runs and the list restarts at 9600. On that pass the value
            // equals FoundSpeed, so the same line no longer breaks the loop.
            if (t.followsIpr && line.left(6).toUpper() == QLatin1String("AT+IPR")) {
                const int v = line.mid(7).trimmed().toInt();
                if (SerialLine::isSupportedSpeed(v) && v != FoundSpeed) {
                    FoundSpeed = v;
                    closePort();
                    pause(timings_.speedChangeWaitMs);
                    newSpeed = true;
                    break;
                }
            }
        }
        if (newSpeed) {
            // A list that keeps switching speeds would never end.
            if (++speedChanges <= int(ModemSearchSpeeds().size()))
                continue;
            // Five restarts are allowed, as many as there are search speeds; the sixth change
            // lands here, and newSpeed then makes the failure final without another try.
            failed = true;
        }
        if (failed) {
            closePort();
            if (++failedPasses >= 2 || newSpeed) {
                setStatus(QStringLiteral("Ошибка инициализации модема"));
                prompter().message(kMainCaption, QStringLiteral("Ошибка инициализации модема"), Prompter::Critical);
                return 0;
            }
            continue;
        }
        closePort();
        if (errors > 0) {
            const QString text = QStringLiteral("Инициализация модема: ошибок %1").arg(errors);
            setStatus(text);
            if (prompter().message(kMainCaption, text + QStringLiteral("\nПовторить инициализацию?"), Prompter::Warning,
                                   Prompter::YesNo)
                == Prompter::Yes) {
                // A repeat counts as a fresh start, so types with simPrompt show the SIM card text
                // again.
                firstPass = true;
                continue;
            }
            return 0;
        }
        setStatus(QStringLiteral("Инициализация модема: ОК"));
        prompter().message(kMainCaption, QStringLiteral("Модем к работе готов!"), Prompter::Information);
        return 1;
    }
}

} // namespace ws
