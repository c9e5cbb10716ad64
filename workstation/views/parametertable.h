#pragma once
// The parameter table of the current object (StringGrid2) without widgets: one block
// per heat system shown, a header row with its type and state word and one row per
// measured parameter of the chosen kind, with values, limits and check states; the
// clicks on a state cell that switch single checks off and on.
#include "workstation/views/textgrid.h"

#include <QString>
#include <vector>

namespace ws {

struct MeterState;
struct MeterStateSets;

constexpr int kParameterTableColumns = 9;
// Its columns, as parameterTableHeaders captions them.
namespace parametercolumn {
enum : int {
    Name,               // "Параметр"
    Value,              // "Значение"
    Min, Max,           // " Min", " Max": the limits
    DMin, DMax,         // "Дmin", "Дmax"
    TMin, TMax,         // "Tmin", "Tmax"
    State,              // "Состояние": the check state, "не контролируется" when switched off
};
static_assert(State + 1 == kParameterTableColumns, "parameterTableHeaders' layout");
} // namespace parametercolumn
extern const QString kNotChecked;   // "не контролируется"

// ComboBox2's items: "Все", "t", "P", "G", "W", "Q", "M".
enum ParameterKind { AllKinds, TemperatureKind, PressureKind, FlowKind, PowerKind, HeatKind, IntegratorKind };

struct ParameterBlock {
    int key = 0;         // Код_сч of the heat system
    int headerRow = 0;
};

// What the rows were last laid out for (ParameterTableKey).
struct ParameterLayoutEntry {
    QString systemType;
    int temps = 0, presses = 0, flows = 0;
    bool heat = false;
    bool operator==(const ParameterLayoutEntry &o) const
    {
        return systemType == o.systemType && temps == o.temps && presses == o.presses && flows == o.flows && heat == o.heat;
    }
};

// The header row's state word of a heat system.
QString heatSystemStateWord(const MeterState &r);
// Programmed temperatures/pressures counted from the end ("M[3р]" 3, "M[2o]",
// "М[2и]", "М[2р]", "[2р]" 2, else 1).
int programmedCount(const QString &schemeCode);

class ParameterTable {
public:
    ParameterTable();

    TextGrid grid;
    int kind = AllKinds;
    bool massFlow = false;        // F_rashod
    bool massIntegrators = true;  // F_integr
    std::vector<ParameterBlock> ParameterTableBlocks;

    // Cut to the caption row and one empty row.
    void ClearParameterTable();
    // The key's counts zeroed (empty list, group row): the next object lays out anew.
    void zeroKey();
    // TSistExecute's "Обновить": the next call lays the rows out anew.
    void forceLayout() { forced_ = true; }

    // Writes the blocks of `records` (indexes into `all`); `callKind` 2 forces a new
    // layout. Returns true when the rows were laid out anew.
    bool showBlocks(const std::vector<MeterState> &all, const std::vector<int> &records, int callKind);

    // A click on a state cell (column 8, row 2 and below): switches the
    // check of that row's parameter in the block's control mask, under the sets'
    // lock. Returns false when the row names no switchable parameter.
    bool toggleCheck(int row, MeterStateSets &sets);
    // "Включить контроль параметров" of the current meter's blocks (allMeters false) or
    // of every heat system: checks back on.
    void enableChecks(MeterStateSets &sets, bool allMeters);

private:
    void writeBlock(const MeterState &r, int &row, bool grow);
    void writeRow(int &row, bool grow, const QString &label, const QString &value, const QString (&limits)[4],
                  const QString &state);

    std::vector<ParameterLayoutEntry> key_;
    bool forced_ = false;
    bool valuesUnread_ = false;   // the block being written has no values read
};

} // namespace ws
