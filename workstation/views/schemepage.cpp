/*
 * Turns the selected list row into what the scheme page shows: a record index and a bus flag per
 * heat system, the panel texts and the caption bar. A row without a record index takes a short
 * path that resets the panels; a meter row is looked up once per heat system it has. The archive
 * number and type are written only on the meter path.
 */
#include "workstation/views/schemepage.h"

#include "workstation/core/meterlookups.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/schemecatalogue.h"

namespace ws {

bool schemeHasCan(const QString &code)
{
    // The two letters look alike on screen but are different characters, so both are tested. The
    // match is case-sensitive, and an empty code gives false.
    return code.startsWith(QLatin1Char('M')) || code.startsWith(QChar(u'М'));
}

SchemePage::SchemePage()
{
    // -1 marks a panel without a record; a zero would point at the first record.
    SchemeRecords.fill(-1);
}

bool SchemePage::UpdateSchemeCaptions(const SelectedListRow &row, bool groupsShown, bool dbOperationPending,
                                      const std::vector<MeterState> &records, QString &archiveNumber,
                                      QString &archiveModel)
{
    const auto heading = [](int i) { return QStringLiteral("Тепловая система №%1: ").arg(i + 1); };
    if (row.recordIndex.isEmpty()) {
        for (int i = 0; i < 4; ++i)
            panels[size_t(i)] = {heading(i) + QStringLiteral("объект не выбран"), QString(), QString()};
        if (groupsShown)
            captionBar = row.group;
        for (int i = 0; i < 4; ++i)
            SchemeRecords[size_t(i)] = -1;
        return true;
    }
    // Tested after the empty row, so clearing the panels works even while an operation runs, and
    // before the first write, so a refusal leaves the archive number, records and captions alike
    // untouched.
    if (dbOperationPending)
        return false;
    archiveNumber = row.number;
    archiveModel = row.deviceType;
    const int number = row.number.toInt();
    const int count = SchemeCatalogue::HeatSystemCount(row.deviceType);
    // Every entry beyond the meter's heat systems is cleared too, so that a meter with
    // fewer heat systems than the one selected before shows none of the other's.
    for (int i = 0; i < int(SchemeRecords.size()); ++i) {
        // With two heat systems, i = 0 and 1 are looked up, while 2 and 3 get -1 and the caption
        // "НЕТ".
        const int index = i < count ? FindMeterKey(records, number, i, row.deviceType) : -1;
        const bool found = index >= 0 && index < int(records.size());
        SchemeRecords[size_t(i)] = found ? index : -1;
        if (i >= 4 && !found)
            continue;
        if (!found) {
            SchemeHasCan[size_t(i)] = false;
            if (i < 4)
                panels[size_t(i)] = {heading(i) + QStringLiteral("НЕТ"), QString(), QString()};
            continue;
        }
        const MeterState &r = records[size_t(index)];
        SchemeHasCan[size_t(i)] = schemeHasCan(r.SchemeCode);
        if (i < 4)
            panels[size_t(i)] = {heading(i) + r.SystemTypeName, QStringLiteral("Формула: ") + r.Formula,
                                 QStringLiteral("Схема: ") + r.SchemeCode};
    }
    captionBar = QStringLiteral("Схема включения счетчика № ") + row.number + QStringLiteral(" (") + row.deviceType
                 + QLatin1Char(')');
    return true;
}

} // namespace ws
