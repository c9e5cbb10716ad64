/*
 * Derives from an SA-94 model code which table columns are shown, the model's name and the heat
 * system's mode text. Sa94ModelScheme starts from the default columns and adds groups of them
 * according to the code's leading characters. For one family the mode comes from the system code
 * through Sa94SystemModeText; for the others it is fixed. The two channels' flow texts are made
 * whatever the model.
 */
#include "workstation/archives/sa94modelscheme.h"

#include "platform/numformat.h"

#include <initializer_list>

namespace archives {

// Columns 0 to 2 and the last two, 22 and 23, are shown for every model.
const ColumnFlagRow Sa94DefaultColumnFlags = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

namespace {

// Indexes into a ColumnFlagRow; they have to match the order of its columns.
enum Column { M1 = 3, M2 = 4, M1mM2 = 6, M2mM1 = 7, T1 = 13, T2 = 14, T1mT2 = 17, P1 = 19, P2 = 20 };

const std::initializer_list<int> kOneFlow = {M1, T1, T2, T1mT2};
const std::initializer_list<int> kTwoFlows = {M1, M2, M1mM2, M2mM1, T1, T2, T1mT2};
const std::initializer_list<int> kPressures = {P1, P2};

const QString kClosed = QStringLiteral("Закрытая");
const QString kOpen = QStringLiteral("Открытая");

// Only sets flags and clears none, so calls add up and the row must be reset beforehand.
void show(ColumnFlagRow &row, std::initializer_list<int> columns)
{
    for (int c : columns)
        row[size_t(c)] = 1;
}

// Past the end it gives a null character, which equals none of the letters or digits compared, so
// an empty or short code needs no check of its own.
QChar charAt(const QString &text, int i)
{
    return i < text.size() ? text.at(i) : QChar();
}

} // namespace

QString Sa94SystemModeText(uint8_t s)
{
    // The codes listed have their own wording and take precedence over the bit rule below.
    switch (s) {
    case 0: case 1: case 10: case 11: return QStringLiteral("Вода и ХВС");
    case 2: case 3: case 12: case 13: return QStringLiteral("Вода и ГВС");
    case 4: case 14: return QStringLiteral("Потребитель и ХВС");
    case 6: case 16: return QStringLiteral("Потребитель и ГВС");
    case 26: case 36: return QStringLiteral("Источник");
    case 28: case 29: case 38: case 39: case 68: case 69: case 78: case 79: return QStringLiteral("Подпитка");
    default: break;
    }
    // Any other code is read by bits: 4 chooses open or closed, 32 the second word. So 37 (32 + 4
    // + 1) gives "Открытая Источник" and 40 (32 + 8) gives "Закрытая Подпитка".
    const bool bit5 = s & 32;
    if (s & 4)
        return kOpen + (bit5 ? QStringLiteral(" Источник") : QStringLiteral(" Потребитель"));
    return kClosed + (bit5 ? QStringLiteral(" Подпитка") : QStringLiteral(" Вода"));
}

QString Sa94FlowText(const Sa94Channel &c)
{
    return numfmt::formatFloat(QStringLiteral("0.00"), double(ChannelGmin(c))) + QStringLiteral("..")
        + numfmt::formatFloat(QStringLiteral("0.00"), double(ChannelGmax(c))) + QStringLiteral(" м3/ч")
        + QStringLiteral("   Ду ") + QString::number(ChannelDu(c)) + QStringLiteral(" мм");
}

// cfg is a copy, so the names set on it below reach the caller only through `global`, which may be
// the very object the copy was made from.
void Sa94ModelScheme(Sa94Configuration cfg, uint8_t systemCode, Sa94SchemeResults &results, Sa94Configuration &global)
{
    ColumnFlagRow &row = results.ColumnFlags;
    row = Sa94DefaultColumnFlags;
    const QString &code = cfg.ModelCode;
    // A leading M is skipped: "M101-03" has family '1' at index 1, "201-07" has family '2' at
    // index 0.
    const int k = code.startsWith(QLatin1Char('M')) ? 1 : 0;
    const QChar family = charAt(code, k);
    if (family == QLatin1Char('1')) {
        show(row, kOneFlow);
        // The whole code is compared, M included, so "101-03" gets the one-flow columns without
        // pressures.
        if (code == QLatin1String("M101-03"))
            show(row, kPressures);
        cfg.ModelName = QStringLiteral("SA94/1");
        results.Sa94ModeText = kClosed;
    } else if (family == QLatin1Char('2')) {
        show(row, kTwoFlows);
        if (code == QLatin1String("201-R0") || code == QLatin1String("201-07"))
            show(row, kPressures);
        cfg.ModelName = QStringLiteral("SA94/2");
        results.Sa94ModeText = kOpen;
    } else if (family == QLatin1Char('T')) {
        show(row, kTwoFlows);
        show(row, kPressures);
        cfg.ModelName = QStringLiteral("SA94/2");
        results.Sa94ModeText = kClosed;
    } else if (family == QLatin1Char('3')) {
        show(row, kTwoFlows);
        if (code == QLatin1String("301-03"))
            show(row, kPressures);
        cfg.ModelName = QStringLiteral("SA94/2М");   // Cyrillic М
        results.Sa94ModeText = kClosed;
    } else if (family == QLatin1Char('4')) {
        // Here the second digit decides: "M451-M3" has '4' and then '5', so it shows two flows and
        // is named SA94/3A. With another digit the default columns and the name cfg came with
        // remain.
        const QChar next = charAt(code, k + 1);
        if (next == QLatin1Char('1')) {
            show(row, kOneFlow);
            cfg.ModelName = QStringLiteral("SA94/1");
        } else if (next == QLatin1Char('0')) {
            show(row, kTwoFlows);
            cfg.ModelName = QStringLiteral("SA94/2M");   // Latin M
        } else if (next == QLatin1Char('5')) {
            show(row, kTwoFlows);
            cfg.ModelName = code == QLatin1String("M451-M3") ? QStringLiteral("SA94/3A") : QStringLiteral("SA94/3");
        }
        // Set for the whole family, whichever second digit was found.
        results.Sa94ModeText = Sa94SystemModeText(systemCode);
    }
    // Both channels get a text even when the model shows one flow.
    for (int i = 0; i < 2; ++i)
        results.FlowChannelText[size_t(i)] = Sa94FlowText(cfg.GetChannel(uint8_t(i)));
    // Only the name goes back; the rest of `global` is left as it was.
    global.SetModelName(cfg.ModelName);
}

} // namespace archives
