#pragma once
// The object list's rules without widgets: its rows (one per meter, or per heat
// system), the six filter lists, the ordering passes, the collapsible group rows and
// their marks, the selection bookkeeping, and the periodic rewrite of texts and
// values. The cells live in a TextGrid in the list's own coordinates (row 0 the
// captions, column 0 the row pointer ">", column 1 the state record's index); the
// window shows that grid and forwards the operator's actions here.
#include "workstation/core/objectlistcolumns.h"
#include "workstation/views/textgrid.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class QSqlDatabase;

namespace ws {

struct MeterState;
struct TableSection;

// The filter lists by the column they filter: ComboBox1 (meter number), ComboBox3
// (system type), ComboBox4 (device type), ComboBox5 (street), ComboBox6 (subscriber),
// ComboBox7 (group). Item 0 is " Все" and filters nothing.
enum FilterBox { NumberBox, SystemTypeBox, DeviceTypeBox, StreetBox, SubscriberBox, GroupBox, kFilterBoxes };
constexpr std::array<int, kFilterBoxes> kFilterBoxNumbers{1, 3, 4, 5, 6, 7};
constexpr std::array<int, kFilterBoxes> kFilterColumns{objectcolumn::MeterNumber, objectcolumn::SystemType,
                                                       objectcolumn::MeterType,   objectcolumn::Street,
                                                       objectcolumn::Subscriber,  objectcolumn::Group};
extern const QString kAllItems;   // " Все"

struct FilterList {
    QStringList items;
    int index = 0;
    QString chosenText() const { return index > 0 && index < items.size() ? items[index] : QString(); }
};

// The catalogue texts that two filter lists offer whatever the records hold.
struct FilterSources {
    QStringList systemTypes;   // КодыСистем.Кодсистемы, table order
    QStringList deviceTypes;   // "Тип прибора"."Тип прибора", table order
};
FilterSources readFilterSources(QSqlDatabase db);

// What the build and the refreshes ask of the window.
class ObjectListHost {
public:
    virtual ~ObjectListHost() = default;
    // The cell became the current one.
    virtual void selectCell(Cell at) = 0;
    virtual void ShowCurrentObject(int mode, int row, int kind) = 0;
    // The list holds no object: the parameter table's key counts are zeroed and the
    // table cleared.
    virtual void objectListEmptied() = 0;
};

// Errors tab content found by the group refresh.
struct GroupRefreshResult {
    bool ran = false;                 // false while a build runs
    std::vector<int> errorRecords;    // record indexes for the errors tab, in list order
};

class ObjectList {
public:
    ObjectList(const std::vector<MeterState> &records, TableSection &table);

    void setHost(ObjectListHost *host) { host_ = host; }
    // Row 0's captions (all 31 columns); kept over column-count changes.
    void setCaptions(const QStringList &captions);
    void setCaption(int column, const QString &caption);
    const QStringList &captions() const { return captions_; }
    // 31 in the table view; 12 (heat systems shown) or 8 in the map and scheme views.
    void setColumnCount(int columns);

    void BuildObjectList(int rowToSelect, bool showAll);
    // Refills the six lists (keepSelection: each keeps its item index; otherwise the
    // indexes come from `savedIndexes`, the [ComboBox] values) and rebuilds.
    void FillFilterCombos(bool keepSelection, const FilterSources &sources, const std::array<int, kFilterBoxes> &savedIndexes);
    void ToggleGroup(int row);
    int IsGroupOpen(int row) const;
    // SelectObjectByNumber: the row of a state record becomes the current one.
    void SelectObjectByNumber(int recordIndex);

    // Where the operator is in the list: the selected object by its Код_сч (rows and
    // records are numbered anew when heat systems come and go) and the open groups.
    struct Place {
        int meterKey = -1;
        int meterNumber = -1;   // its meter's row when the heat systems are not shown
        QStringList openGroups;
    };
    Place currentPlace() const;
    // The next FillFilterCombos that keeps the selection selects the object of `place`
    // again and leaves its groups open, as after a database edit.
    void restorePlaceAtNextRefill(const Place &place) { pendingPlace_ = place; pendingPlaceSet_ = true; }

    void RefreshObjectListTexts();
    void RefreshObjectListValues(bool massFlow, bool massIntegrators);
    // Group marks brought up to date; the records the errors tab lists (all groups,
    // or only `currentGroupOnly`'s group of the current row).
    GroupRefreshResult RefreshGroupsAndErrors(bool currentGroupOnly);

    // Record index of a row; -1 for the caption row, group rows and the empty list.
    int recordIndexOfRow(int row) const;
    bool isGroupRow(int row) const;
    // The column that orders the list: 2 while groups are shown, else SlctCol.
    int orderingColumn() const;
    QString groupBoxCaption() const { return caption_; }

    TextGrid grid;
    std::array<FilterList, kFilterBoxes> filters;
    std::vector<signed char> GroupOpenFlags;
    // The list switches (actions OTKL, TSist, GrpShow) and the map view.
    bool OTKL = true;
    bool TSist = true;
    bool GrpShow = false;
    bool mapView = false;
    bool ObjectListEmpty = true;
    bool ReselectPending = false;
    int ReselectIndex = -1;
    bool ListRebuilding = false;
    int currentColumn = 2;   // the grid's Col

private:
    struct Pass {
        int item = -1;                // filter-list item of the pass; -1 for none
        std::vector<int> records;
    };
    struct LayoutEvents;
    // Walks the passes as a build lays them out and reports the rows it would write;
    // returns the row count including the trailing empty row.
    int layOut(bool showAll, int orderingColumn, LayoutEvents &events);
    std::vector<Pass> passesFor(int orderingColumn) const;
    bool passesFilters(const MeterState &r) const;
    void writeIdentity(int row, int index);
    void writeGroupRow(int row, const QString &group);
    int lastIdentityColumn() const { return TSist && grid.columnCount() >= 12 ? 11 : 7; }
    void normaliseGroupFlags();
    QString filterCaption(bool showAll) const;

    void reopenGroups(const QStringList &names);

    const std::vector<MeterState> &records_;
    TableSection &table_;
    Place pendingPlace_;
    bool pendingPlaceSet_ = false;
    int reselectKey_ = -1;      // the next build selects the row of this key,
    int reselectNumber_ = -1;   // or else the row of this meter
    // The row that takes the place of a selected object the build no longer shows.
    int neighbourObjectRow(int row) const;
    ObjectListHost *host_ = nullptr;
    QStringList captions_;
    QString caption_ = QStringLiteral("Список объектов");
};

// The field a filter list compares, as text.
QString filterFieldText(const MeterState &r, int box);

} // namespace ws
