#pragma once
// The scheme page's texts without widgets: which state record each of the four
// panels shows, its caption, formula and scheme labels, whether its scheme has a CAN
// bus, and the caption bar.
#include <QString>
#include <array>
#include <vector>

namespace ws {

struct MeterState;

struct SchemePanelTexts {
    QString caption;   // GroupBox3..6
    QString formula;   // Label3, Label7, Label11, Label15
    QString scheme;    // Label4, Label8, Label12, Label16
};

// The selected row of the object list as the page reads it.
struct SelectedListRow {
    QString recordIndex;   // column 1 (empty: group row or empty list)
    QString group;         // column 2
    QString number;        // column 6
    QString deviceType;    // column 7
};

// The scheme code names a CAN bus: it begins with a Latin "M" or a Cyrillic "М".
bool schemeHasCan(const QString &schemeCode);

class SchemePage {
public:
    SchemePage();

    std::array<int, 8> SchemeRecords;
    std::array<bool, 8> SchemeHasCan{};
    std::array<SchemePanelTexts, 4> panels;
    QString captionBar;   // Panel4

    // UpdateSchemeCaptions. Returns false when nothing changed because a database
    // operation runs; `archiveNumber`/`archiveModel` get the selected meter's number
    // and device type.
    bool UpdateSchemeCaptions(const SelectedListRow &row, bool groupsShown, bool dbOperationPending,
                              const std::vector<MeterState> &records, QString &archiveNumber, QString &archiveModel);
};

} // namespace ws
