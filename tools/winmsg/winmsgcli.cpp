/*
 * Turns one command line into one window-message operation and an exit code. run() answers the
 * help words itself; otherwise parseInvocation() checks the words against Commands and hands an
 * Invocation to the command's function. That function converts the positional texts to numbers or
 * bytes and calls the winmsg bus, and for all commands but listen deliveryExit() maps the outcome
 * to an exit code. Answers and received messages go to stdout, explanations of failures to stderr,
 * so a script can read them apart. listen() enters the Qt event loop, so a QCoreApplication has to
 * exist before it runs.
 */
#include "tools/winmsg/winmsgcli.h"

#include "platform/messagebus.h"

#include <QCoreApplication>
#include <QMap>

#include <climits>
#include <cstdio>

namespace winmsgcli {
namespace {

// Used by send and copydata when --timeout is not given.
constexpr int DefaultTimeoutMs = 5000;

// `positionals` is the exact number of words after the command name. `options` are names without
// the leading dashes, and each takes a value.
struct CommandForm {
    const char *name;
    int positionals;
    QStringList options;
};

// In all forms the first two positionals are the window's class and caption, which deliveryExit()
// relies on. A new command also needs its own branch in run(), which sends whatever it doesn't
// match to postOrSend().
const CommandForm Commands[] = {
    {"listen", 2, {QStringLiteral("reply"), QStringLiteral("count")}},
    {"post", 5, {}},
    {"send", 5, {QStringLiteral("timeout")}},
    {"copydata", 4, {QStringLiteral("timeout")}},
    {"find", 2, {}},
};

struct Invocation {
    QString command;
    QStringList positional;
    QMap<QString, QString> options;
};

// Flushes after the line, so a program reading listen's output through a pipe gets each message as
// it comes and not when the buffer fills.
void printLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Returns the exit code, so a command can report and leave in one statement.
int usageError(const QString &why)
{
    printLine(stderr, QStringLiteral("winmsg: ") + why);
    std::fputs(usage(), stderr);
    return UsageError;
}

// "TForm1 «Вельтрано»": the window as the messages name it.
QString windowOf(const QString &windowClass, const QString &caption)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the class name is not
    // taken for a placeholder.
    return QStringLiteral("%1 «%2»").arg(windowClass, caption);
}

// Accepts ASCII digits only, where QChar::isDigit() would also take the digits of other scripts.
// Any base but 16 is treated as decimal.
bool isDigitOf(QChar ch, int base)
{
    if (ch >= u'0' && ch <= u'9')
        return true;
    return base == 16 && ((ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F'));
}

// Splits the arguments into command, positionals and --name value options.
// Single-dash words stay positional, so "-1" is a number.
std::optional<Invocation> parseInvocation(const QStringList &args, QString *why)
{
    Invocation inv;
    // value(0) gives an empty string for an empty list, which ends in the "no command" message
    // below.
    inv.command = args.value(0);
    const CommandForm *form = nullptr;
    for (const CommandForm &c : Commands) {
        if (inv.command == QLatin1String(c.name))
            form = &c;
    }
    if (!form) {
        *why = inv.command.isEmpty() ? QStringLiteral("не указана команда")
                                     : QStringLiteral("неизвестная команда «%1»").arg(inv.command);
        return std::nullopt;
    }
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            inv.positional << arg;
            continue;
        }
        const QString name = arg.mid(2);
        // Checked before the value is looked for, so an unknown option is named as such even when
        // it is the last word.
        if (!form->options.contains(name)) {
            *why = QStringLiteral("у команды %1 нет параметра %2").arg(inv.command, arg);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            *why = QStringLiteral("после %1 нужно значение").arg(arg);
            return std::nullopt;
        }
        // The next word is taken as the value whatever it looks like, even with leading dashes. A
        // repeated option keeps its last value: "--count 3 --count 5" gives 5.
        inv.options.insert(name, args.at(++i));
    }
    // The command functions index `positional` with at() and no check of their own, so the count
    // must match exactly here.
    if (inv.positional.size() != form->positionals) {
        *why = QStringLiteral("команде %1 нужно аргументов: %2, дано: %3")
                   .arg(inv.command).arg(form->positionals).arg(inv.positional.size());
        return std::nullopt;
    }
    return inv;
}

// Both bounds are inclusive. `why` is written only on failure, and `what` names the value in that
// message.
std::optional<qint64> numberIn(const QString &text, qint64 min, qint64 max, const char *what,
                               QString *why)
{
    const std::optional<qint64> v = parseNumber(text);
    if (!v || *v < min || *v > max) {
        *why = QStringLiteral("%1: неверное число «%2»").arg(QString::fromUtf8(what), text);
        return std::nullopt;
    }
    return v;
}

int deliveryExit(winmsg::Delivery d, const Invocation &inv)
{
    const QString window = windowOf(inv.positional.at(0), inv.positional.at(1));
    switch (d) {
    case winmsg::Delivery::Delivered:
        return Ok;
    case winmsg::Delivery::WindowNotFound:
        printLine(stderr, QStringLiteral("winmsg: окно %1 не найдено").arg(window));
        return WindowNotFound;
    // Shares its exit code with a window that was not found; only the text on stderr tells the two
    // apart.
    case winmsg::Delivery::WindowGone:
        printLine(stderr, QStringLiteral("winmsg: окно %1 закрылось, не ответив").arg(window));
        return WindowNotFound;
    case winmsg::Delivery::TimedOut:
        printLine(stderr, QStringLiteral("winmsg: окно %1 не ответило вовремя").arg(window));
        return TimedOut;
    }
    return WindowNotFound;
}

// Message 1024 with wParam 1, lParam 2 and the bytes 0A FF becomes "1024 1 2 0aff"; without data
// the line ends after lParam.
QString messageLine(const winmsg::Message &m)
{
    QString line = QStringLiteral("%1 %2 %3").arg(m.msg).arg(m.wParam).arg(m.lParam);
    if (!m.data.isEmpty())
        line += QLatin1Char(' ') + QString::fromLatin1(m.data.toHex());
    return line;
}

int listen(const Invocation &inv)
{
    QString why;
    qint64 reply = 0;
    qint64 count = 0;  // 0: until killed
    if (inv.options.contains(QStringLiteral("reply"))) {
        const auto v = numberIn(inv.options.value(QStringLiteral("reply")), LLONG_MIN, LLONG_MAX, "--reply", &why);
        if (!v)
            return usageError(why);
        reply = *v;
    }
    if (inv.options.contains(QStringLiteral("count"))) {
        // The minimum is 1, because 0 is kept to mean no limit.
        const auto v = numberIn(inv.options.value(QStringLiteral("count")), 1, INT_MAX, "--count", &why);
        if (!v)
            return usageError(why);
        count = *v;
    }
    winmsg::Endpoint endpoint(inv.positional.at(0), inv.positional.at(1));
    qint64 seen = 0;
    // Set before open(), so the first message already meets the handler. It captures locals by
    // reference, which works because exec() keeps this function running while messages arrive.
    endpoint.setHandler([&](const winmsg::Message &m) {
        printLine(stdout, messageLine(m));
        // `seen` advances only when a limit is set. The comparison is true once, so quit is posted
        // once even if further messages come in before the loop ends.
        if (count > 0 && ++seen == count)  // quit once this message's answer is out
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        return reply;
    });
    if (!endpoint.open()) {
        // The bus's own reason is English: in parentheses after ours.
        printLine(stderr, QStringLiteral("winmsg: не удалось открыть окно %1 (%2)")
                              .arg(windowOf(inv.positional.at(0), inv.positional.at(1)), endpoint.errorString()));
        return CannotListen;
    }
    QCoreApplication::exec();
    return Ok;
}

int postOrSend(const Invocation &inv)
{
    QString why;
    // The range is that of quint32, so the casts below lose nothing: 0x100000000 is refused rather
    // than cut to 0. Each later conversion runs only if the one before succeeded, so `why` keeps
    // the first failure and a filled `l` means all three are filled.
    const auto msg = numberIn(inv.positional.at(2), 0, 0xFFFFFFFFLL, "номер сообщения", &why);
    const auto w = msg ? numberIn(inv.positional.at(3), LLONG_MIN, LLONG_MAX, "wParam", &why) : std::nullopt;
    const auto l = w ? numberIn(inv.positional.at(4), LLONG_MIN, LLONG_MAX, "lParam", &why) : std::nullopt;
    if (!l)
        return usageError(why);
    // A post has no answer to wait for, so it leaves before the timeout is read and prints nothing
    // on success.
    if (inv.command == QLatin1String("post"))
        return deliveryExit(winmsg::postMessage(inv.positional.at(0), inv.positional.at(1),
                                                quint32(*msg), *w, *l), inv);

    // The default passes through the same check as typed text. The upper bound is INT_MAX because
    // the value is cast to int for the call.
    const auto timeout = numberIn(inv.options.value(QStringLiteral("timeout"), QString::number(DefaultTimeoutMs)),
                                  0, INT_MAX, "--timeout", &why);
    if (!timeout)
        return usageError(why);
    qint64 result = 0;
    const int code = deliveryExit(winmsg::sendMessage(inv.positional.at(0), inv.positional.at(1),
                                                      quint32(*msg), *w, *l, &result, int(*timeout)), inv);
    // Without a delivery `result` does not hold an answer, and printing it would look like a reply
    // of 0.
    if (code == Ok)
        printLine(stdout, QString::number(result));
    return code;
}

int copyData(const Invocation &inv)
{
    QString why;
    const auto dwData = numberIn(inv.positional.at(2), LLONG_MIN, LLONG_MAX, "dwData", &why);
    if (!dwData)
        return usageError(why);
    // An empty argument is valid and sends zero bytes, so the test is for a missing value and not
    // for an empty array.
    const auto bytes = parseHexBytes(inv.positional.at(3));
    if (!bytes)
        return usageError(QStringLiteral("байты: ожидаются шестнадцатеричные цифры, по две на байт, а не «%1»")
                              .arg(inv.positional.at(3)));
    // The limit counts decoded bytes, which is half the number of digits typed.
    if (bytes->size() > winmsg::MaxCopyDataSize)
        return usageError(QStringLiteral("байтов больше %1").arg(winmsg::MaxCopyDataSize));
    const auto timeout = numberIn(inv.options.value(QStringLiteral("timeout"), QString::number(DefaultTimeoutMs)),
                                  0, INT_MAX, "--timeout", &why);
    if (!timeout)
        return usageError(why);
    qint64 result = 0;
    const int code = deliveryExit(winmsg::copyData(inv.positional.at(0), inv.positional.at(1), *dwData,
                                                   *bytes, &result, int(*timeout)), inv);
    if (code == Ok)
        printLine(stdout, QString::number(result));
    return code;
}

// The exit code is the whole answer: nothing is printed when the window exists. The yes or no is
// turned into a Delivery to share the message and code of the other commands.
int find(const Invocation &inv)
{
    return deliveryExit(winmsg::findWindow(inv.positional.at(0), inv.positional.at(1))
                            ? winmsg::Delivery::Delivered
                            : winmsg::Delivery::WindowNotFound,
                        inv);
}

} // namespace

// Takes off the sign, then the 0x prefix, reads the rest as an unsigned magnitude and applies the
// sign last. So "-0x10" is -16, while "0x-10" fails on the '-' among the digits.
std::optional<qint64> parseNumber(const QString &text)
{
    QStringView digits(text);
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits = digits.mid(1);
    int base = 10;
    if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // toULongLong() is more lenient and would let through a plus sign or surrounding spaces, so
    // the characters are checked first.
    for (QChar ch : digits) {
        if (!isDigitOf(ch, base))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok, base);
    // With the characters checked, this catches magnitudes above 2^64-1.
    if (!ok)
        return std::nullopt;
    if (!negative)
        return qint64(magnitude);
    // A negative number reaches down to -2^63, so the magnitude 2^63 itself is still accepted.
    if (magnitude > quint64(1) << 63)
        return std::nullopt;
    // Negated as unsigned, because 2^63 has no positive qint64 to negate: 0 - 2^63 wraps to 2^63,
    // whose bit pattern is LLONG_MIN.
    return qint64(quint64(0) - magnitude);
}

std::optional<QByteArray> parseHexBytes(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    // fromHex() skips characters that are not hex digits, so a typing error would silently change
    // the bytes if it were not refused here.
    for (QChar ch : text) {
        if (!isDigitOf(ch, 16))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

int run(const QStringList &args)
{
    // Recognised as the first word only; after a command, "--help" is an unknown option.
    if (args.value(0) == QLatin1String("--help") || args.value(0) == QLatin1String("-h")) {
        std::fputs(usage(), stdout);
        return Ok;
    }
    QString why;
    const std::optional<Invocation> inv = parseInvocation(args, &why);
    if (!inv)
        return usageError(why);
    if (inv->command == QLatin1String("listen"))
        return listen(*inv);
    if (inv->command == QLatin1String("copydata"))
        return copyData(*inv);
    if (inv->command == QLatin1String("find"))
        return find(*inv);
    // post and send are what remains, as parseInvocation() has refused names outside Commands.
    return postOrSend(*inv);
}

// Repeats the forms in Commands and the values of ExitCode, so it has to change along with them.
const char *usage()
{
    return "Использование: winmsg listen КЛАСС ЗАГОЛОВОК [--reply N] [--count K]\n"
           "                  открывает окно и печатает каждое сообщение: \"msg wParam lParam [данные-hex]\";\n"
           "                  отвечает на send числом N, после K-го сообщения завершается\n"
           "               winmsg post КЛАСС ЗАГОЛОВОК MSG WPARAM LPARAM\n"
           "               winmsg send КЛАСС ЗАГОЛОВОК MSG WPARAM LPARAM [--timeout МС]   печатает ответ\n"
           "               winmsg copydata КЛАСС ЗАГОЛОВОК DWDATA БАЙТЫ-HEX [--timeout МС]  печатает ответ\n"
           "               winmsg find КЛАСС ЗАГОЛОВОК\n"
           "Числа десятичные или шестнадцатеричные с 0x, могут быть отрицательными.\n"
           "Код завершения: 0 выполнено, 1 неверный вызов, 2 окно не найдено, 3 окно не ответило вовремя,\n"
           "4 окно не открыть (listen)\n";
}

} // namespace winmsgcli
