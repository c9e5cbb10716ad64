/*
 * Turns the state of the processing window into the protocol's header texts and three flow ranges.
 * FillProtocolHeader picks the checked heat system first, then reads that system's scheme, formula
 * and ranges beside the grid cells and meter texts. Each call writes every key from 1 to 20 and
 * channels 0 to 2, so nothing of an earlier run survives in them.
 */
#include "workstation/reports/htmlprotocolheader.h"

#include "platform/numformat.h"
#include "workstation/reports/reportworkspace.h"

namespace reports {

namespace {

// The archive calls the maker's own meter by its family name; the protocol by its model.
QString protocolModelName(const QString &text)
{
    return text == QStringLiteral("Дравел") ? QStringLiteral("Дравел-ВК") : text;
}

QDate dateOf(const QString &text)
{
    // Text that does not parse gives an invalid date, which longDate and protocolMonthText both
    // turn into empty text.
    QDate d;
    return numfmt::parseDate(text, d) ? d : QDate();
}

QString longDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

QString protocolMonthText(const QDate &date)
{
    static const char *const names[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                          "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    if (!date.isValid())
        return QString();
    // QDate months start at 1: March is 3 and takes names[2].
    return QString::fromUtf8(names[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.year());
}

void FillProtocolHeader(const ReportWorkspace &w, QMap<int, QString> &header, QMap<int, FlowRange> &flows)
{
    const ReportGrid &g = w.grid(GridId::Header);
    const QDate from = dateOf(w.periodStartText());
    const int checked = w.checkedHeatSystem();
    // The checked row counts from 0 and the system number from 1: row 2 is system 3. A row of
    // kHeatSystemRows or above falls back to system 1.
    const int system = checked < kHeatSystemRows ? checked + 1 : 1;
    header[1] = protocolMonthText(from);
    header[2] = QStringLiteral("Месячная");
    header[3] = longDate(from);
    header[4] = longDate(dateOf(w.periodToText()));
    header[5] = g.cell(Cell{7, settingcolumn::Value});
    header[6] = g.cell(Cell{1, settingcolumn::Value});
    header[7] = g.cell(Cell{2, settingcolumn::Value});
    header[8] = QString();
    header[9] = g.cell(Cell{4, settingcolumn::Value});
    header[10] = QString();
    header[11] = QString();
    header[12] = QString();
    header[13] = protocolModelName(w.meterTypeText());
    header[14] = w.meterNumberText();
    header[15] = QString();
    header[16] = QString::number(system);
    header[17] = w.heatSystemScheme(system - 1);
    header[18] = protocolModelName(g.cell(Cell{5, settingcolumn::Name}));
    header[19] = g.cell(Cell{6, settingcolumn::Value});
    // mid(2) drops the first two characters; a shorter formula text gives an empty string.
    header[20] = w.formulaText(system - 1).mid(2);

    // The dump's configuration holds the ranges of heat systems 1..4; the others have none.
    const ReportDumpFacts facts = w.dumpFacts();
    for (int c = 0; c < 3; ++c) {
        // Starts at 0..0 for each channel, so system 5 overwrites old ranges with zeros.
        FlowRange flow;
        if (system <= 4) {
            flow.Gmin = facts.gmin[size_t(system - 1)][size_t(c)];
            flow.Gmax = facts.gmax[size_t(system - 1)][size_t(c)];
        }
        flows[c] = flow;
    }
}

} // namespace reports
