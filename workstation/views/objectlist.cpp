/*
 * Lays out meter records as rows of a grid, ordered and filtered, with optional group rows that
 * open and close. One walk, layOut, decides which rows exist and reports them as events;
 * BuildObjectList writes the grid from them, and RefreshGroupsAndErrors uses the same walk to
 * update group marks and collect faulty records. GroupOpenFlags runs parallel to the items of the
 * group filter, so FillFilterCombos rebuilds both together and then the list. The walk leaves
 * temporary values in those flags, and normaliseGroupFlags has to follow it. Other methods get
 * from a row to its record through the record index stored in the grid.
 */
#include "workstation/views/objectlist.h"

#include "workstation/core/alarms.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/objectlistorder.h"
#include "workstation/core/workstationsettings.h"
#include "workstation/views/objectlistvalues.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace ws {

// Item 0 of every filter list. Index 0 therefore means that the filter is off, and loops over real
// values start at 1.
const QString kAllItems = QStringLiteral(" Все");

namespace {

// These texts go into the GroupMark cell of a group row. An empty mark means that at least one
// member was judged and none had an error or contract state.
const QString kGroupError = QStringLiteral("Error");
const QString kGroupContract = QStringLiteral("Dogvr");
// No member has been judged yet (no value read): the group says nothing, not "Норма".
const QString kGroupUnread = QStringLiteral("Unread");

// Tells which filter list gives the order for a grid column. The result -1 makes passesFor keep
// the order of the records; StreetBox is not returned for any column.
int boxForColumn(int column)
{
    switch (column) {
    case 2: return GroupBox;
    case 5: return SubscriberBox;
    case 6: return NumberBox;
    case 7: return DeviceTypeBox;
    case 10: return SystemTypeBox;
    default: return -1;
    }
}

// The contract state is not an error here; layOut and RefreshGroupsAndErrors test it separately
// because it has its own mark.
bool isErrorState(const QString &s)
{
    return s == StateWords::Error || s == StateWords::NoLink || s == StateWords::Leak;
}

// A query that fails gives an empty list, the same as a table without rows.
QStringList readColumn(QSqlDatabase db, const QString &sql)
{
    QStringList texts;
    QSqlQuery q(db);
    if (q.exec(sql))
        while (q.next())
            texts << q.value(0).toString();
    return texts;
}

// Items after " Все", in the list's sorted order.
void insertSorted(QStringList &items, const QString &text)
{
    // The list must already hold the " Все" item and be sorted by objectTextLess from item 1 on.
    // That first item stays out of the search, so nothing is placed before it.
    const auto begin = items.begin() + 1;
    const auto at = std::lower_bound(begin, items.end(), text, objectTextLess);
    if (at != items.end() && *at == text)
        return;
    // Texts the collation ties (letter case) are kept apart; look through the tie.
    for (auto it = at; it != items.end() && !objectTextLess(text, *it); ++it)
        if (*it == text)
            return;
    // `at` is the first item that does not sort before the text, so a new spelling goes in front
    // of those it ties with and the order holds.
    items.insert(at, text);
}

} // namespace

// Gives a record's value in the form used by the items of that filter, because the two are
// compared as exact texts. The meter number is formatted here just as FillFilterCombos formats it.
QString filterFieldText(const MeterState &r, int box)
{
    switch (box) {
    case NumberBox: return QString::number(r.Number);
    case SystemTypeBox: return r.SystemTypeName;
    case DeviceTypeBox: return r.DeviceTypeName;
    case StreetBox: return r.Street;
    case SubscriberBox: return r.Subscriber;
    case GroupBox: return r.Group;
    default: return QString();
    }
}

FilterSources readFilterSources(QSqlDatabase db)
{
    FilterSources s;
    s.systemTypes = readColumn(db, QStringLiteral("SELECT \"Кодсистемы\" FROM \"КодыСистем\" ORDER BY \"Код\""));
    s.deviceTypes = readColumn(db, QStringLiteral("SELECT \"Тип прибора\" FROM \"Тип прибора\" ORDER BY \"Код\""));
    return s;
}

ObjectList::ObjectList(const std::vector<MeterState> &records, TableSection &table)
    : grid(kObjectListColumns, 2), records_(records), table_(table)
{
    // Gives each list its " Все" item from the start, so index 0 is valid before the first refill.
    for (FilterList &f : filters)
        f.items = QStringList{kAllItems};
}

void ObjectList::setCaptions(const QStringList &captions)
{
    // The captions are also kept outside the grid, because changes to the column count write row 0
    // again from them. Missing captions give empty cells.
    captions_ = captions;
    for (int c = 0; c < grid.columnCount(); ++c)
        grid.setCell(Cell{0, c}, captions_.value(c));
}

void ObjectList::setCaption(int column, const QString &caption)
{
    // Pads the list up to the column: with three captions stored, setting column 5 adds three
    // empty ones and then fills the last.
    while (captions_.size() <= column)
        captions_ << QString();
    captions_[column] = caption;
    grid.setCell(Cell{0, column}, caption);
}

void ObjectList::setColumnCount(int columns)
{
    // Row 0 is written again after the resize, so columns that come back have their captions.
    grid.setColumnCount(columns);
    for (int c = 0; c < columns; ++c)
        grid.setCell(Cell{0, c}, captions_.value(c));
}

// With groups shown the list is ordered by column 2 whatever column is selected, because layOut
// makes group rows in the group ordering alone.
int ObjectList::orderingColumn() const
{
    return GrpShow ? 2 : table_.SlctCol;
}

// Returns -1 for the caption row, for group rows, whose index cell is empty and does not convert,
// and for an index beyond the present records, which can happen if they shrank after the last
// build.
int ObjectList::recordIndexOfRow(int row) const
{
    if (row < 1)
        return -1;
    bool ok = false;
    const int index = grid.cell(Cell{row, objectcolumn::RecordIndex}).toInt(&ok);
    return ok && index >= 0 && index < int(records_.size()) ? index : -1;
}

// A group row has a group name but no record index. The blank row of an empty list has neither and
// does not count as one.
bool ObjectList::isGroupRow(int row) const
{
    return GrpShow && row > 0 && row < grid.rowCount() && grid.cell(Cell{row, objectcolumn::RecordIndex}).isEmpty()
           && !grid.cell(Cell{row, objectcolumn::Group}).isEmpty();
}

// The filters are combined, so a record must match every one that is switched on. With a street
// and a device type chosen, a record on that street with another device type is left out.
bool ObjectList::passesFilters(const MeterState &r) const
{
    for (int box = 0; box < kFilterBoxes; ++box) {
        const FilterList &f = filters[size_t(box)];
        if (f.index != 0 && filterFieldText(r, box) != f.items.value(f.index))
            return false;
    }
    return true;
}

// Sorts record indexes into passes that layOut then walks one after another. Within a pass the
// records keep their own order, so the column decides the order of the passes and nothing more.
std::vector<ObjectList::Pass> ObjectList::passesFor(int column) const
{
    const int box = boxForColumn(column);
    std::vector<Pass> passes;
    if (box < 0) {
        Pass all;
        all.records.resize(records_.size());
        for (size_t i = 0; i < records_.size(); ++i)
            all.records[i] = int(i);
        passes.push_back(std::move(all));
        return passes;
    }
    // One pass per item in the list's order; a record goes to the pass of its value.
    // Records whose value is no item (empty, or new since the last refill) follow in
    // a last pass of their own, so that none drops out of the list.
    const QStringList &items = filters[size_t(box)].items;
    // Column 5 starts at item 0, whose pass takes the records with an empty subscriber and puts
    // them at the front. The other columns skip " Все", which is not a value of a record.
    const int first = column == 5 ? 0 : 1;
    // Ensures at least one pass. If a list holds just " Все" and `first` is 1, the bound is max(0,
    // 1) = 1, and the single pass gets the empty text as its value.
    const int last = std::max(int(items.size()) - 1, first);
    QHash<QString, int> passOfText;
    for (int i = first; i <= last; ++i) {
        passes.push_back(Pass{i, {}});
        passOfText.insert(items.value(i), int(passes.size()) - 1);   // first item wins
    }
    // Pass 0 is the one of item 0 here, so records without a subscriber go there and not into the
    // last pass.
    if (column == 5 && !passOfText.contains(QString()))
        passOfText.insert(QString(), 0);
    Pass rest;
    for (size_t i = 0; i < records_.size(); ++i) {
        const auto it = passOfText.constFind(filterFieldText(records_[i], box));
        if (it != passOfText.constEnd())
            passes[size_t(it.value())].records.push_back(int(i));
        else
            rest.records.push_back(int(i));
    }
    if (!rest.records.empty())
        passes.push_back(std::move(rest));
    return passes;
}

// Receives the result of the walk. With a group row the order is groupRow, then the members and
// object rows, then either dropGroupRow or groupEnded. A pass without a group row reports just
// members and object rows.
struct ObjectList::LayoutEvents {
    virtual ~LayoutEvents() = default;
    virtual void groupRow(int row, int index) = 0;
    // Withdraws a group row whose records were all left out; its row number is then given to the
    // next row.
    virtual void dropGroupRow(int row) = 0;
    virtual void objectRow(int row, int index) = 0;
    // A counted member (a pass with a group row) or a shown record of a pass without one.
    virtual void member(int index) = 0;
    // `mark` is one of the group mark texts, or empty if nothing needs to be shown.
    virtual void groupEnded(int row, const QString &mark) = 0;
};

// Both the build and the refresh use this walk, so the row numbers of a refresh match those in the
// grid as long as records, flags and filters are the same. It changes GroupOpenFlags, and without
// normaliseGroupFlags afterwards the next walk would find neither 0 nor 1 and make no group rows.
int ObjectList::layOut(bool showAll, int column, LayoutEvents &events)
{
    struct Identity {
        QString group, street, house, number;
        bool operator!=(const Identity &o) const
        {
            return group != o.group || street != o.street || house != o.house || number != o.number;
        }
    };
    // Starts with the captions because row 0 stands above the first row. From then on `above`
    // holds the identity of the row written last.
    Identity above{captions_.value(objectcolumn::Group), captions_.value(objectcolumn::Street),
                   captions_.value(objectcolumn::House), captions_.value(objectcolumn::MeterNumber)};
    int nextRow = 1;
    const bool groupRows = GrpShow && column == objectcolumn::Group;
    for (const Pass &pass : passesFor(column)) {
        int groupRow = -1;
        int counted = 0;
        bool error = false, contract = false, judged = false;
        Identity beforeGroup;
        // Stays null if groups are off or the pass belongs to no group item. The records of such a
        // pass are listed without a group row.
        signed char *flag = groupRows && pass.item >= 0 && pass.item < int(GroupOpenFlags.size())
                                ? &GroupOpenFlags[size_t(pass.item)]
                                : nullptr;
        for (const int index : pass.records) {
            const MeterState &r = records_[size_t(index)];
            // True for the first record of the pass alone, because the flag moves on to 2 (open)
            // or -1 (closed) right after. The group row is thus announced before it is known
            // whether a record passes the filters.
            if (flag && (*flag == 0 || *flag == 1)) {
                groupRow = nextRow++;
                beforeGroup = above;
                // The group row has no address, so the first object below it differs from it and
                // gets its own row.
                above = Identity{r.Group, QString(), QString(), QString()};
                *flag = *flag == 1 ? 2 : -1;
                events.groupRow(groupRow, index);
            }
            if (!OTKL && r.SwitchedOff)
                continue;
            if (!showAll && !passesFilters(r))
                continue;
            // Counted after the filters, so the mark of a group reflects the records that the list
            // would show.
            if (groupRow >= 0) {
                ++counted;
                if (isErrorState(r.StateText))
                    error = true;
                else if (r.StateText == StateWords::Contract)
                    contract = true;
                // One member with a state text is enough. If none has one, the group gets the
                // unread mark.
                judged = judged || !r.StateText.isEmpty();
            }
            // Reported before the check for a closed group, so faulty records are also found in
            // groups that are folded up.
            events.member(index);
            if (groupRow >= 0 && *flag == -1)
                continue;
            const Identity identity{r.Group, r.Street, r.House, QString::number(r.Number)};
            // With TSist off, neighbouring records of the same group, address and number share one
            // row, which belongs to the first of them: three heat systems of one meter give one
            // row. This relies on them following each other. With TSist on, each record gets its
            // own row.
            if (!TSist && !(identity != above))
                continue;
            above = identity;
            events.objectRow(nextRow++, index);
        }
        if (groupRow < 0)
            continue;
        // Nothing passed, so the group row is taken back: its number becomes free again, and the
        // next row is compared with the one that stood above the group.
        if (counted == 0) {
            events.dropGroupRow(groupRow);
            --nextRow;
            above = beforeGroup;
        } else {
            // An error outranks a contract state, so a group with one of each is marked as an
            // error.
            events.groupEnded(groupRow, error      ? kGroupError
                                        : contract ? kGroupContract
                                        : judged   ? QString()
                                                   : kGroupUnread);
        }
    }
    // Row count including the captions and one spare row at the end: three rows laid out give 5,
    // the count the grid has at that point of a build.
    return nextRow + 1;
}

// The record index cell ties the row to its record, and recordIndexOfRow reads it back. The
// channel, scheme and similar columns are filled only with TSist on, because otherwise a row can
// stand for several heat systems.
void ObjectList::writeIdentity(int row, int index)
{
    const MeterState &r = records_[size_t(index)];
    grid.setCell(Cell{row, objectcolumn::RecordIndex}, QString::number(index));
    grid.setCell(Cell{row, objectcolumn::Group}, r.Group);
    grid.setCell(Cell{row, objectcolumn::Street}, r.Street);
    grid.setCell(Cell{row, objectcolumn::House}, r.House);
    grid.setCell(Cell{row, objectcolumn::Subscriber}, r.Subscriber);
    grid.setCell(Cell{row, objectcolumn::MeterNumber}, QString::number(r.Number));
    grid.setCell(Cell{row, objectcolumn::MeterType}, r.DeviceTypeName);
    if (TSist) {
        grid.setCell(Cell{row, objectcolumn::Comment}, r.Comment);
        grid.setCell(Cell{row, objectcolumn::Channel}, r.Nk);
        grid.setCell(Cell{row, objectcolumn::SystemType}, r.SystemTypeName);
        grid.setCell(Cell{row, objectcolumn::Scheme}, r.SchemeCode);
    }
}

void ObjectList::writeGroupRow(int row, const QString &group)
{
    // Columns up to lastIdentityColumn are cleared from 1 on, so no text of an object that used
    // the row before stays behind. Column 0 is not touched.
    grid.clearRow(row, 1, lastIdentityColumn());
    grid.setCell(Cell{row, objectcolumn::Group}, group);
}

QString ObjectList::filterCaption(bool showAll) const
{
    if (showAll)
        return QStringLiteral("Все");
    QStringList chosen;
    // The order of the boxes here is the order in the caption: with a street and a number chosen,
    // the street comes first, then a comma and the number.
    for (const int box : {StreetBox, GroupBox, SubscriberBox, NumberBox, DeviceTypeBox, SystemTypeBox})
        if (filters[size_t(box)].index != 0)
            chosen << filters[size_t(box)].chosenText();
    return chosen.isEmpty() ? QStringLiteral("Все") : chosen.join(QLatin1Char(','));
}

void ObjectList::BuildObjectList(int rowToSelect, bool showAll)
{
    // Makes RefreshGroupsAndErrors return at once while rows are being laid out and the host is
    // called, since a second walk would meet the flags in their temporary state.
    ListRebuilding = true;
    grid.setRowCount(2);
    grid.clearRow(1, 0, grid.columnCount() - 1);
    table_.SlctRow = 1;
    caption_ = QStringLiteral("Список объектов (") + filterCaption(showAll) + QLatin1Char(')');

    // Writes the rows as the walk reports them. The grid keeps one blank row below the last one
    // used, hence row + 2. `rowToSelect` is a reference to the build's parameter, so a row found
    // here replaces the one asked for.
    struct Writer : LayoutEvents {
        ObjectList &list;
        int &rowToSelect;
        bool keyFound = false, numberFound = false;
        Writer(ObjectList &l, int &select) : list(l), rowToSelect(select) {}
        void groupRow(int row, int index) override
        {
            list.grid.setRowCount(row + 2);
            list.writeGroupRow(row, list.records_[size_t(index)].Group);
        }
        void dropGroupRow(int row) override
        {
            // The row is emptied and stays as the blank last row until the next event uses it.
            list.grid.clearRow(row, 0, list.grid.columnCount() - 1);
            list.grid.setRowCount(row + 1);
        }
        void objectRow(int row, int index) override
        {
            list.grid.setRowCount(row + 2);
            list.writeIdentity(row, index);
            const MeterState &r = list.records_[size_t(index)];
            // A pending request by record index goes before the search by key.
            if (list.ReselectPending && index == list.ReselectIndex) {
                rowToSelect = row;
            } else if (list.reselectKey_ >= 0 && !keyFound) {
                // The object itself, or else the first row of its meter.
                keyFound = r.MeterKey == list.reselectKey_;
                // The first row with the same meter number is a fallback; a later row with the
                // exact key still replaces it, and after that the search ends.
                if (keyFound || (!numberFound && r.Number == list.reselectNumber_)) {
                    numberFound = true;
                    rowToSelect = row;
                }
            }
        }
        void member(int) override {}   // the rows are written where they are laid out
        void groupEnded(int row, const QString &mark) override
        {
            if (!mark.isEmpty())
                list.grid.setCell(Cell{row, objectcolumn::GroupMark}, mark);
        }
    } writer(*this, rowToSelect);
    layOut(showAll, orderingColumn(), writer);

    // More than two rows means that at least one was laid out besides the captions and the spare
    // row, which is cut off here. One object gives 3 rows, then 2.
    if (grid.rowCount() > 2) {
        grid.setRowCount(grid.rowCount() - 1);
        ObjectListEmpty = false;
    } else {
        ObjectListEmpty = true;
        if (host_)
            host_->objectListEmptied();
        grid.clearRow(1, 1, lastIdentityColumn());
    }
    grid.setCell(Cell{1, objectcolumn::Mark}, QStringLiteral(">"));
    // The list may have become shorter than the row that was asked for.
    if (rowToSelect >= grid.rowCount())
        table_.SlctRow = rowToSelect = 1;
    // The object looked for is gone (deleted, filtered out): a neighbour of its row is
    // selected rather than a group row or nothing.
    if (reselectKey_ >= 0 && !writer.numberFound && !ObjectListEmpty)
        rowToSelect = neighbourObjectRow(std::max(rowToSelect, 1));
    // The requests apply to one build. If they stayed set, the next rebuild would pull the
    // selection back to this object.
    ReselectPending = false;
    reselectKey_ = -1;
    reselectNumber_ = -1;

    if (host_) {
        // Row 0 is the caption row and cannot be selected as an object, so the host is asked to
        // show the current object instead.
        if (rowToSelect == 0) {
            host_->ShowCurrentObject(1, table_.SlctRow, 2);
        } else {
            if (rowToSelect == 1 && grid.rowCount() > 2 && mapView)
                host_->selectCell(Cell{2, currentColumn});
            host_->selectCell(Cell{rowToSelect, currentColumn});
        }
    }
    // Ends the temporary flag values before RefreshGroupsAndErrors is allowed to walk again.
    normaliseGroupFlags();
    ListRebuilding = false;
}

// Looks at the row itself and then upwards, and goes down only if no object is found there. If row
// 5 is a group row and row 4 an object, the result is 4. Without any object row the given row is
// returned.
int ObjectList::neighbourObjectRow(int row) const
{
    for (int r = std::min(row, grid.rowCount() - 1); r >= 1; --r)
        if (recordIndexOfRow(r) >= 0)
            return r;
    for (int r = row + 1; r < grid.rowCount(); ++r)
        if (recordIndexOfRow(r) >= 0)
            return r;
    return row;
}

// Turns the values left by a walk back into 0 (closed) and 1 (open). Flags that are already 0 or 1
// stay as they are, so calling it twice does no harm.
void ObjectList::normaliseGroupFlags()
{
    for (signed char &f : GroupOpenFlags) {
        if (f == -1)
            f = 0;
        else if (f == 2)
            f = 1;
    }
}

void ObjectList::FillFilterCombos(bool keepSelection, const FilterSources &sources,
                                  const std::array<int, kFilterBoxes> &savedIndexes)
{
    // The saved indexes apply unless the selection is to be kept; then the current ones are copied
    // before the lists are emptied.
    std::array<int, kFilterBoxes> restore = savedIndexes;
    if (keepSelection) {
        for (int box = 0; box < kFilterBoxes; ++box)
            restore[size_t(box)] = filters[size_t(box)].index;
        GroupOpenFlags.clear();
    }
    for (FilterList &f : filters)
        f.items = QStringList{kAllItems};

    // System types are sorted and each text is kept once, whereas device types keep the order of
    // their source, which also becomes the order of the passes for that column.
    for (const QString &type : sources.systemTypes)
        insertSorted(filters[SystemTypeBox].items, type);
    filters[DeviceTypeBox].items << sources.deviceTypes;

    // Meter numbers in ascending numeric order, each once.
    std::vector<int> numbers;
    // The numbers are sorted as integers, since as text 10 would come before 9.
    numbers.reserve(records_.size());
    for (const MeterState &r : records_) {
        numbers.push_back(r.Number);
        for (const int box : {StreetBox, SubscriberBox, GroupBox}) {
            const QString text = filterFieldText(r, box);
            // An empty value does not become an item. Such records are still listed, through the
            // extra passes of passesFor.
            if (!text.isEmpty())
                insertSorted(filters[size_t(box)].items, text);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const int n : numbers)
        filters[NumberBox].items << QString::number(n);

    for (int box = 0; box < kFilterBoxes; ++box) {
        FilterList &f = filters[size_t(box)];
        const int index = restore[size_t(box)];
        // An index that the new list does not reach switches the filter off: index 5 in a list of
        // four items becomes 0.
        f.index = index < 0 || index >= f.items.size() ? 0 : index;
    }
    // One flag per group item, all closed. The size has to follow the items just built, since a
    // flag is found by the index of its item.
    GroupOpenFlags.assign(size_t(filters[GroupBox].items.size()), 0);
    // Must come after the flags are assigned, which would close the groups again, and before the
    // build, which uses up the key and number.
    if (keepSelection && pendingPlaceSet_) {
        reopenGroups(pendingPlace_.openGroups);
        reselectKey_ = pendingPlace_.meterKey;
        reselectNumber_ = pendingPlace_.meterNumber;
    }
    // Dropped even if it was not applied, so that an old place does not turn up in a later refill.
    pendingPlaceSet_ = false;
    BuildObjectList(table_.SlctRow, false);
}

// Notes the selected object and the open groups in a form that outlasts a refill. Groups are kept
// by name because their indexes shift when groups are added or removed; the meter number helps
// when the exact record is gone.
ObjectList::Place ObjectList::currentPlace() const
{
    Place place;
    const int index = recordIndexOfRow(table_.SlctRow);
    if (index >= 0 && index < int(records_.size())) {
        place.meterKey = records_[size_t(index)].MeterKey;
        place.meterNumber = records_[size_t(index)].Number;
    }
    const QStringList &groups = filters[GroupBox].items;
    for (int i = 1; i < groups.size() && i < int(GroupOpenFlags.size()); ++i)
        if (GroupOpenFlags[size_t(i)] >= 1)
            place.openGroups << groups[i];
    return place;
}

// Names that no longer exist are passed over. It sets flags and leaves the others unchanged, so
// the flags must already match the current items.
void ObjectList::reopenGroups(const QStringList &names)
{
    const QStringList &groups = filters[GroupBox].items;
    for (int i = 1; i < groups.size() && i < int(GroupOpenFlags.size()); ++i)
        if (names.contains(groups[i], Qt::CaseInsensitive))
            GroupOpenFlags[size_t(i)] = 1;
}

// Changes the flag and not the grid; the rows follow at the next build. A name that is not among
// the items changes nothing.
void ObjectList::ToggleGroup(int row)
{
    const QString name = grid.cell(Cell{row, objectcolumn::Group});
    const QStringList &items = filters[GroupBox].items;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Item 0 is " Все" and has no group to open.
        if (i != 0 && i < int(GroupOpenFlags.size()))
            GroupOpenFlags[size_t(i)] = GroupOpenFlags[size_t(i)] < 1 ? 1 : 0;
        return;
    }
}

int ObjectList::IsGroupOpen(int row) const
{
    const QString name = grid.cell(Cell{row, objectcolumn::Group});
    const QStringList &items = filters[GroupBox].items;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(name, Qt::CaseInsensitive) == 0)
            return i < int(GroupOpenFlags.size()) && GroupOpenFlags[size_t(i)] >= 1 ? 1 : 0;
    return 0;
}

// The argument is a record index, not a meter number. If no row carries it, for instance because
// its group is closed, selection and current column stay as they are.
void ObjectList::SelectObjectByNumber(int recordIndex)
{
    if (recordIndex < 0)
        return;
    const QString text = QString::number(recordIndex);
    for (int row = 1; row < grid.rowCount(); ++row) {
        if (grid.cell(Cell{row, objectcolumn::RecordIndex}) != text)
            continue;
        if (host_) {
            host_->selectCell(Cell{row, currentColumn});
            // If the column is already Street, the selection goes by way of the group column, so
            // the last call below still changes the column.
            if (currentColumn == objectcolumn::Street)
                host_->selectCell(Cell{row, objectcolumn::Group});
            host_->selectCell(Cell{row, objectcolumn::Street});
        }
        currentColumn = objectcolumn::Street;
        return;
    }
}

// Writes the texts of the existing rows again without a new layout. Group rows have no record and
// are skipped; changes that add, remove or reorder records need a build.
void ObjectList::RefreshObjectListTexts()
{
    for (int row = 1; row < grid.rowCount(); ++row) {
        const int index = recordIndexOfRow(row);
        if (index >= 0)
            writeIdentity(row, index);
    }
}

void ObjectList::RefreshObjectListValues(bool massFlow, bool massIntegrators)
{
    // Declared outside the loop and filled again for each object row.
    ValueColumnTexts texts;
    for (int row = 1; row < grid.rowCount(); ++row) {
        const int index = recordIndexOfRow(row);
        if (index < 0) {
            // Group rows have no values of their own, so leftovers from an object that stood here
            // are removed.
            grid.clearRow(row, kFirstValueColumn, kLastListColumn);
            continue;
        }
        objectListValueTexts(records_[size_t(index)], massFlow, massIntegrators, texts);
        // The texts count from 0, so the first value column takes texts[0].
        for (int c = kFirstValueColumn; c <= kLastListColumn; ++c)
            grid.setCell(Cell{row, c}, texts[size_t(c - kFirstValueColumn)]);
    }
}

GroupRefreshResult ObjectList::RefreshGroupsAndErrors(bool currentGroupOnly)
{
    GroupRefreshResult result;
    // Returns with `ran` still unset, so the caller can tell a skipped refresh from one that found
    // no errors.
    if (ListRebuilding)
        return result;
    result.ran = true;
    // Receives the walk without laying out rows: it collects faulty records and rewrites group
    // rows whose mark has changed. The current group is read from the selected row once, before
    // the walk.
    struct Marks : LayoutEvents {
        ObjectList &list;
        GroupRefreshResult &result;
        bool groupOnly;
        QString currentGroup;
        QString firstMemberGroup;
        Marks(ObjectList &l, GroupRefreshResult &r, bool only)
            : list(l), result(r), groupOnly(only),
              currentGroup(l.grid.cell(Cell{l.table_.SlctRow, objectcolumn::Group}))
        {
        }
        // groupEnded gets only a row and a mark, so the group's name is remembered here for
        // rewriting the row.
        void groupRow(int, int index) override { firstMemberGroup = list.records_[size_t(index)].Group; }
        // The grid's rows stay as the build laid them out; only the marks are looked at.
        void dropGroupRow(int) override {}
        void objectRow(int, int) override {}
        void member(int index) override
        {
            const MeterState &r = list.records_[size_t(index)];
            // Records in an error or contract state are collected, those in closed groups
            // included; the others are of no interest here.
            if (!isErrorState(r.StateText) && r.StateText != StateWords::Contract)
                return;
            if (!groupOnly || r.Group == currentGroup)
                result.errorRecords.push_back(index);
        }
        void groupEnded(int row, const QString &mark) override
        {
            // Only a row that is still a group row is rewritten: the records may have
            // changed since the build laid the list out.
            if (row >= list.grid.rowCount() || !list.grid.cell(Cell{row, objectcolumn::RecordIndex}).isEmpty()
                || list.grid.cell(Cell{row, objectcolumn::GroupMark}) == mark)
                return;
            // The row is cleared and named first and the mark set after it, so that clearing
            // cannot remove the new mark.
            list.writeGroupRow(row, firstMemberGroup);
            list.grid.setCell(Cell{row, objectcolumn::GroupMark}, mark);
        }
    } marks(*this, result, currentGroupOnly);
    // The walk follows the group ordering; with groups off there are no group rows.
    layOut(false, 2, marks);
    // Needed here as after a build, or the next walk would make no group rows.
    normaliseGroupFlags();
    return result;
}

} // namespace ws
