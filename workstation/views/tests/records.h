/*
 * Turns short literal specs into full state records, numbering them by their place in the list;
 * fields a spec does not carry keep the record's defaults.
 */
#pragma once
// State records written by hand for the views' tests.
#include "workstation/core/meterstate.h"

#include <QString>
#include <vector>

struct RecordSpec {
    const char *group, *street, *house, *subscriber;
    int number;
    const char *nk, *type, *state;
    bool switchedOff = false;
};

inline ws::MeterState makeRecord(const RecordSpec &s, int index)
{
    ws::MeterState r;
    r.RowIndex = index;
    // The offset keeps the key different from the row index, so code that mixes the two up fails
    // in a test.
    r.MeterKey = 100 + index;
    r.Group = QString::fromUtf8(s.group);
    r.Street = QString::fromUtf8(s.street);
    r.House = QString::fromUtf8(s.house);
    r.Subscriber = QString::fromUtf8(s.subscriber);
    r.Number = s.number;
    r.Nk = QString::fromUtf8(s.nk);
    r.DeviceTypeName = QString::fromUtf8(s.type);
    r.StateText = QString::fromUtf8(s.state);
    r.SwitchedOff = s.switchedOff;
    r.SystemTypeName = QStringLiteral("ТС") + r.Nk;
    return r;
}

inline std::vector<ws::MeterState> makeRecords(std::initializer_list<RecordSpec> specs)
{
    std::vector<ws::MeterState> records;
    // The size before the push is the new record's index: the third spec gets row index 2 and key
    // 102.
    for (const RecordSpec &s : specs)
        records.push_back(makeRecord(s, int(records.size())));
    return records;
}
