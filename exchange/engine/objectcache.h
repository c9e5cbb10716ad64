#pragma once
// The object cache and the object tree of the exchange program: one record per row
// of the object list (in "Number; Nk" order), the distinct meter numbers for the
// fast-monitoring rounds, and the tree of meters and their heat systems with the
// icons that show the last poll result.
#include "exchange/link/meterlink.h"

#include <QString>
#include <QVector>

namespace exchange {

// One row of the object list as the exchange program reads it.
struct ObjectRow {
    int code = 0;              // Код_сч
    qint32 Number = 0;
    QString Nk;
    bool SwitchedOff = false;  // отключен
    LinkSettings link;         // ComPort, Protocol, Modem, IPadr, TcpPort, ZUNETadr, ArhivRate, IpProtocol
    QString Telephon;
    int Type = 0;
    int TSystem = 0;           // ТСистема
    QString TypeName;          // the row's "Тип прибора" name
};

// What the cache keeps of a row: a change in any of these rebuilds the tree.
struct ObjectRecord {
    qint32 Number = 0;
    QString Nk;
    bool SwitchedOff = false;
    int ComPort = 0;
    int Protocol = 0;
    int Modem = 0;
    QString IPadr;
    int TcpPort = 0;
    int ZUNETadr = 0;
    int ArhivRate = 0;
    int IpProtocol = 0;

    static ObjectRecord fromRow(const ObjectRow &row);
    bool operator==(const ObjectRecord &o) const;
    bool operator!=(const ObjectRecord &o) const { return !(*this == o); }
};

// Names of the polled device types by family index; a row's family is found by
// comparing its device-type name exactly.
extern const char *const FamilyNames[3];
// 0 Dravel, 1 KM-5, 2 TEM-106, -1 for any other device type.
int familyOfTypeName(const QString &typeName);
// FamilyNames[family & 3], "" for 3.
QString familyName(int family);

// Tree icons (image and selected image are always the same).
enum TreeImage : int {
    ImageMeterPolledBase = 12,  // + PollResult
    ImageMeterBuilt = 14,
    ImageMeterAllOff = 15,
    ImageCircuitPolledBase = 16, // + PollResult
    ImageCircuitActive = 18,
    ImageCircuitOff = 19,
};

struct TreeNode {
    QString text;
    int image = 0;
    int level = 0;  // 0 meter, 1 heat system under the meter before it
};

constexpr int MeterListCapacity = 256;

class ObjectCache {
public:
    // Load_Objects: rebuilds the records, the meter list and the tree from the rows.
    void load(const QVector<ObjectRow> &rows);
    void clear();

    // Whether the rows differ from the cache. Rows are compared from the first while
    // `keepWalking` allows (it is asked before every row after the first); a row
    // beyond the cache's length differs, and so does a table that is shorter than
    // the cache once every row has been compared.
    bool differs(const QVector<ObjectRow> &rows, const std::function<bool()> &keepWalking) const;

    // The icons of the row's meter node and heat-system node. Returns
    // the indexes of the nodes changed (none, one or two).
    QVector<int> showPollResult(const ObjectRow &row, int result);

    const QVector<ObjectRecord> &records() const { return records_; }
    const QVector<qint32> &meterList() const { return meterList_; }
    const QVector<TreeNode> &tree() const { return tree_; }

    static QString meterText(const ObjectRow &row);
    static QString circuitText(const QString &nk);

private:
    QVector<ObjectRecord> records_;
    QVector<qint32> meterList_;
    QVector<TreeNode> tree_;
};

// What a click on a tree node selects for an archive read (selectArchiveMeter): the
// meter number text for "Счетчик №" (" " when nothing is selected) and the family
// from the device-type name (0 Dravel, 1 KM-5, 2 TEM-106, 3 other).
struct TreeSelection {
    bool selected = false;  // false: no node selected, the family is left as it was
    QString meterText = QStringLiteral(" ");
    int family = 3;
};
TreeSelection selectionOf(const QVector<TreeNode> &tree, int selectedIndex);

} // namespace exchange
