#pragma once
// What a decoding takes from the workstation: its settings and tables, the scheme
// catalogue, the state records (meter addresses and types), the event names and the
// progress gauge. The caller builds one per decoding; nothing here outlives it.
#include "platform/workprogress.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/meterstate.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace archives {

class DecodedTables;

// The scheme catalogue as the decoder uses it.
class SchemeLookup {
public:
    virtual ~SchemeLookup() = default;
    // Text code of a scheme, "Нет" when unknown or absent; a known code also sets
    // the flow, pressure and temperature counts read below. The early-firmware rule
    // reads the firmware date of the dump being decoded (ArchiveDecodeState).
    virtual QString SchemeCodeText(int8_t code) = 0;
    virtual int LastSchemeFlowCount() const = 0;
    virtual int LastSchemePressCount() const = 0;
    virtual int LastSchemeTempCount() const = 0;
    // Default column selection of a scheme, 255 when it has none.
    virtual uint8_t SchemeColumnSet(int8_t code) const = 0;
};

// A row of Message_Dravel.
struct EventName {
    int code = 0;          // Код события
    QString name;          // Наименование события
    QString kind;          // Принадлежность
};

struct ArchiveDecodeContext {
    ArchiveDecodeContext(ws::GlobalTables &t, SchemeLookup &s) : tables(t), schemes(s) {}

    ws::GlobalTables &tables;                  // ColumnFormats, ArchiveTablePaths, names
    SchemeLookup &schemes;
    bool F_Seven = false;
    bool F_EmptyPipe = false;                  // empty-pipe hours marked "О"
    QString ProgramVersionText;
    const std::vector<ws::MeterState> *meters = nullptr;   // none: an empty meter list
    QHash<int, EventName> eventNames;          // Message_Dravel by code, first row of a code
    WorkProgress *progress = nullptr;          // one step per record; none: no gauge
    // Where the decoding writes its record tables' typed rows (its decoder's, kept for
    // the reports of its tables); none: they are kept only while each table is written.
    DecodedTables *decoded = nullptr;
};

// Look-ups in the state records, first match in array order, exact comparisons.
// `Street`, a blank and `House` of the first record with that number and type.
QString FindMeterAddress(const std::vector<ws::MeterState> *meters, int number, const QString &deviceType);
// The device type of the first record with that number.
QString FindMeterType(const std::vector<ws::MeterState> *meters, int number);

} // namespace archives
