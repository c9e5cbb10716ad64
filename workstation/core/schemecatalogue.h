#pragma once
// The scheme catalogue: look-ups over the КодыСхем table that turn a meter's numeric
// scheme code into its text code, channel counts, heat formula and default report
// column set, name a heat system and count a device type's heat systems. The archive
// decoders, the archive window, the object editor and the scheme page share one
// instance. Reads the table, never writes it; GUI thread only.
#include <QDateTime>
#include <QString>

namespace ws {

struct MeterStateSets;

// What the look-ups read of the last decoded dump. The archive decoder's state
// provides it; until a dump has been decoded there is no firmware date (counts as 0)
// and the header's scheme bytes are 0.
class DecodedDumpFacts {
public:
    virtual ~DecodedDumpFacts() = default;
    // DumpFirmwareDate; an invalid date-time stands for 0.
    virtual QDateTime DumpFirmwareDate() const = 0;
    // DumpHeader byte 12 + heatSystem (0..3), as a signed 8-bit value.
    virtual qint8 headerSchemeCode(int heatSystem) const = 0;
};

// Dumps of firmware dated before this (or undated) name the one-flow schemes 16 and
// 32 "M[1]".
bool isEarlyFirmware(const QDateTime &firmwareDate);

class SchemeCatalogue {
public:
    // `connectionName`: the GUI thread's database connection; `meters`: the shown state
    // records (read by HeatSystemTypeName); `dump`: nullptr while nothing is decoded.
    SchemeCatalogue(QString connectionName, const MeterStateSets &meters, const DecodedDumpFacts *dump = nullptr);

    void setDumpFacts(const DecodedDumpFacts *dump) { dump_ = dump; }
    void setConnectionName(const QString &name) { connection_ = name; }

    // The text code of a scheme code (taken as a signed 8-bit value), "M[1]" by the
    // early-firmware rule, or "Нет". Sets the three counts below unless the result is
    // "Нет".
    QString SchemeCodeText(int code);
    // число расходов of the code, 0 when unknown (no early-firmware rule).
    int SchemeFlowCount(int code) const;
    // The heat formula of a text code (exact comparison), "" when unknown.
    QString SchemeFormula(const QString &schemeText) const;
    // Index 0..10 of the default column selection of the archive tables, 255 for none.
    static quint8 SchemeColumnSet(int code);
    // A caption for heat system `index` (0..3) of a meter: the record's system type,
    // or (skip-list flag, or no such record) a name from the last dump's scheme code.
    QString HeatSystemTypeName(int meterNumber, int index, const QString &deviceTypeName, bool skipList) const;
    // Heat systems of a device type.
    static int HeatSystemCount(const QString &deviceTypeName);

    // Channel counts of the scheme SchemeCodeText last resolved, clamped to what a
    // state record holds (4 temperatures, 3 pressures, 3 flows).
    int LastSchemeTempCount = 0;
    int LastSchemePressCount = 0;
    int LastSchemeFlowCount = 0;

private:
    QDateTime firmwareDate() const;

    QString connection_;
    const MeterStateSets &meters_;
    const DecodedDumpFacts *dump_;
};

} // namespace ws
