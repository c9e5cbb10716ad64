/*
 * Turns the sorted object list into three views: compact records for finding changes, a capped
 * list of meter numbers, and a flat tree with icons. A load rebuilds all three together, and
 * differs compares new rows with the records to tell whether a load is due. Poll results change
 * only icons. Tree nodes carry no row index: they are found again, and a selection is read back,
 * through their text, so the text format and the icon order are part of the logic.
 */
#include "exchange/engine/objectcache.h"

namespace exchange {

const char *const FamilyNames[3] = {"Дравел", "КМ-5", "ТЭМ-106"};

int familyOfTypeName(const QString &typeName)
{
    for (int family = 0; family < 3; ++family) {
        if (typeName == QString::fromUtf8(FamilyNames[family]))
            return family;
    }
    return -1;
}

// The mask lets -1 in as 3, which gives the empty name; 4 wraps round to 0.
QString familyName(int family)
{
    const int f = family & 3;
    return f < 3 ? QString::fromUtf8(FamilyNames[f]) : QString();
}

// Fields not copied here, such as Telephon or TSystem, can change without differs noticing.
ObjectRecord ObjectRecord::fromRow(const ObjectRow &row)
{
    ObjectRecord r;
    r.Number = row.Number;
    r.Nk = row.Nk;
    r.SwitchedOff = row.SwitchedOff;
    r.ComPort = row.link.comPort;
    r.Protocol = row.link.serialProtocol;
    r.Modem = row.link.modemType;
    r.IPadr = row.link.ipAddress;
    r.TcpPort = row.link.networkPort;
    r.ZUNETadr = row.link.adapterNumber;
    r.ArhivRate = row.link.archiveSpeedIndex;
    r.IpProtocol = row.link.ipProtocol;
    return r;
}

bool ObjectRecord::operator==(const ObjectRecord &o) const
{
    return Number == o.Number && Nk == o.Nk && SwitchedOff == o.SwitchedOff
        && ComPort == o.ComPort && Protocol == o.Protocol && Modem == o.Modem
        && IPadr == o.IPadr && TcpPort == o.TcpPort && ZUNETadr == o.ZUNETadr
        && ArhivRate == o.ArhivRate && IpProtocol == o.IpProtocol;
}

// showPollResult searches for this exact text and selectionOf cuts it by position, so a change of
// wording must be made there too.
QString ObjectCache::meterText(const ObjectRow &row)
{
    return QStringLiteral("Счетчик (") + row.TypeName + QStringLiteral(") № ")
        + QString::number(row.Number);
}

QString ObjectCache::circuitText(const QString &nk)
{
    return QStringLiteral("Контур № ") + nk;
}

void ObjectCache::clear()
{
    records_.clear();
    meterList_.clear();
    tree_.clear();
}

void ObjectCache::load(const QVector<ObjectRow> &rows)
{
    clear();
    records_.reserve(rows.size());
    int meterNode = -1;
    bool allOff = true;
    // Runs when the next meter begins and once after the loop, since only then is it known whether
    // all circuits of a meter are off.
    auto closeMeter = [&] {
        if (meterNode >= 0 && allOff)
            tree_[meterNode].image = ImageMeterAllOff;
    };
    for (int i = 0; i < rows.size(); ++i) {
        const ObjectRow &row = rows.at(i);
        records_.append(ObjectRecord::fromRow(row));
        // A new meter begins where the number changes, so equal numbers must be adjacent. Rows
        // 5/1, 5/2, 7/1 give two meters with two circuits and one.
        if (i == 0 || row.Number != rows.at(i - 1).Number) {
            closeMeter();
            tree_.append({meterText(row), ImageMeterBuilt, 0});
            meterNode = tree_.size() - 1;
            allOff = true;
            // Meters beyond the capacity still get their tree nodes.
            if (meterList_.size() < MeterListCapacity)
                meterList_.append(row.Number);
        }
        tree_.append({circuitText(row.Nk), row.SwitchedOff ? ImageCircuitOff : ImageCircuitActive, 1});
        allOff = allOff && row.SwitchedOff;
    }
    closeMeter();
}

bool ObjectCache::differs(const QVector<ObjectRow> &rows,
                          const std::function<bool()> &keepWalking) const
{
    int i = 0;
    for (; i < rows.size(); ++i) {
        // Stopping early returns false, which then means that no difference was found so far.
        if (i > 0 && keepWalking && !keepWalking())
            return false;
        if (i >= records_.size() || ObjectRecord::fromRow(rows.at(i)) != records_.at(i))
            return true;
    }
    // Every row compared: rows deleted at the end leave the cache longer.
    return i < records_.size();
}

QVector<int> ObjectCache::showPollResult(const ObjectRow &row, int result)
{
    QVector<int> changed;
    const QString meter = meterText(row);
    int meterIndex = -1;
    for (int i = 0; i < tree_.size(); ++i) {
        if (tree_.at(i).text == meter) {
            meterIndex = i;
            break;
        }
    }
    if (meterIndex < 0)
        return changed;
    // The result must be 0 or 1: 12 + 2 would already be ImageMeterBuilt.
    tree_[meterIndex].image = ImageMeterPolledBase + result;
    changed.append(meterIndex);
    const QString circuit = circuitText(row.Nk);
    // At most four nodes after the meter are searched: for a meter at 10, nodes 11 to 14.
    for (int i = meterIndex + 1; i <= meterIndex + 4 && i < tree_.size(); ++i) {
        if (tree_.at(i).text == circuit) {
            tree_[i].image = ImageCircuitPolledBase + result;
            changed.append(i);
            break;
        }
    }
    return changed;
}

TreeSelection selectionOf(const QVector<TreeNode> &tree, int selectedIndex)
{
    TreeSelection s;
    if (selectedIndex < 0 || selectedIndex >= tree.size())
        return s;
    int i = selectedIndex;
    // Climbs from a circuit to its meter. This works because meter icons are 12 to 15 and circuit
    // icons 16 to 19.
    while (i > 0 && tree.at(i).image > ImageMeterAllOff)
        --i;
    const QString &text = tree.at(i).text;
    s.selected = true;
    const int numberSign = text.lastIndexOf(QStringLiteral("№"));
    bool ok = false;
    // Skips the sign and the space after it: "Счетчик (КМ-5) № 1234" gives 1234.
    const int number = numberSign < 0 ? 0 : text.mid(numberSign + 2, 8).toInt(&ok);
    s.meterText = ok ? QString::number(number) : QStringLiteral(" ");
    // "Счетчик (" is nine characters long, so the type name starts at index 9; its first four
    // letters decide.
    const QString type4 = text.mid(9, 4);
    if (type4 == QStringLiteral("Драв"))
        s.family = 0;
    else if (type4 == QStringLiteral("КМ-5"))
        s.family = 1;
    else if (type4 == QStringLiteral("ТЭМ-"))
        s.family = 2;
    else
        s.family = 3;
    return s;
}

} // namespace exchange
