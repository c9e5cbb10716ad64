#pragma once
// Tables and texts the whole workstation shares: result texts of dump decoding, tab
// captions, archive kind names, the 24 report columns, the decoded table paths, the
// device types the workstation adds to a database, the SA-94 configuration and the
// scheme seed rows. Built once at program load.
#include "workstation/core/sa94configuration.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <utility>
#include <vector>

namespace ws {

constexpr int kArchiveTableCount = 34;    // kind * 8 + heat system, 32 events, 33 configuration

// Report columns 0..23 shown by default (1), one row per column set 0..10 of the
// scheme catalogue; row 11 is the SA-94 archive's row (the SA-94 decoding rewrites
// it) and row 12 the SA-94 defaults it is reset from.
constexpr int kSa94ColumnFlagRow = 11;
constexpr int kSa94DefaultColumnFlagRow = 12;
using ColumnFlagRow = std::array<quint8, 24>;
using ColumnFlagTable = std::array<ColumnFlagRow, 13>;

struct SchemeSeedRow {
    QString code;          // КодСхемы
    int digital = 0;       // Цифровое
    QString name;          // Название
    int flows = 0;
    int temperatures = 0;
    int pressures = 0;
    bool heatCounted = false;
    QString formula;       // Формула
};

struct GlobalTables {
    std::array<QString, 7> ResultMessages;
    std::array<QString, 4> PageCaptions;
    std::array<QString, 6> ArchiveKindNames;
    std::array<QString, 24> ColumnCaptions;
    std::array<QString, 24> ArchiveColumnNames;
    std::array<int, 24> ColumnDecimals{};
    std::array<QString, 24> ColumnFormats;
    std::array<QString, kArchiveTableCount> ArchiveTablePaths;
    std::array<QString, 8> DecoderTexts;          // the archive decoder's own
    std::array<QString, 3> DeviceTypeNames;
    Sa94Configuration Sa94Config;
    std::array<SchemeSeedRow, 4> SchemeSeedRows;  // empty until the start-up fills them
    // Flow limits per group and channel (group * 3 + channel): the decoder fills them,
    // the statement header reads them.
    std::array<std::pair<float, float>, 12> FlowLimits{};
    ColumnFlagTable DefaultColumnFlags{};
};

// Builds every table with its built-in values.
void InitMainTables(GlobalTables &t);

// The program's one instance, built on first use.
GlobalTables &mainTables();

// Start-up step: the scheme seed rows get their values.
void FillSchemeSeedRows(GlobalTables &t);

// The built-in captions and decimals (defaults of the [Report] keys).
const std::array<QString, 24> &builtinColumnCaptions();
const std::array<int, 24> &builtinColumnDecimals();

} // namespace ws
