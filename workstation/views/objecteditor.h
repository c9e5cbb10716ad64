#pragma once
// The object editor's contents and rules without widgets: the three grids as cell
// texts, the entries, the keys of the meter's heat systems; how a grid click changes
// them, which link panels a link kind shows, the checks of the OK button and the
// decision per heat-system slot. The window (app/views) shows this and forwards the
// operator's actions; the database side is objecteditorstore.
#include "workstation/core/meterstate.h"
#include "workstation/views/textgrid.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace ws {

// Columns of the heat-system grid (StringGrid1).
namespace HeatCol {
constexpr int InUse = 0, Number = 1, Type = 2, Comment = 3, Scheme = 4, Off = 5, Wmin = 6, Wmax = 7,
              WControl = 8, X = 9, Y = 10, Picker = 11, Exists = 12, Count = 13;
}
// Columns of the pulse-input grid (StringGrid2) and the valve grid (StringGrid3).
namespace PulseCol {
constexpr int Watched = 0, Head = 1, Comment = 2, State1 = 3, State0 = 4, Index = 5, Count = 6;
}
namespace ValveCol {
constexpr int Controlled = 0, Address = 1, State = 2, Slot = 3, Count = 4;
}

constexpr int kMaxHeatSystems = 8;
constexpr int kNoRow = -1;   // HeatSystemKeys of a slot without a Список_счетчиков row

// An entry of a drop-down list: its position, text and, for the device and system
// types, the Код of the row it stands for.
struct ListChoice {
    int index = -1;     // -1: nothing chosen
    QString text;
    int code = 0;
};

struct ObjectEditorData {
    ObjectEditorData();

    // Entries.
    QString group;        // edGroup
    QString subscriber;   // Edit4
    QString number;       // Edit3
    QString street;       // Edit1
    QString house;        // Edit2
    QString telephone;    // Edit9
    QString tcpPort;      // Edit5
    QString ipAddress;    // Edit6
    QString zunet;        // Edit7
    ListChoice deviceType;   // ComboBox3
    QStringList linkKinds;   // ComboBox2's items: "Без обмена", "ETHERNET", then "COMn"
    ListChoice link;         // the chosen one of linkKinds
    int protocol = -1;       // ComboBox4
    int archiveRate = -1;    // ComboBox5
    int modem = -1;          // ComboBox6
    int ipProtocol = -1;     // ComboBox7

    // Grids; row 0 holds the headings. The heat-system grid keeps all its rows and
    // shows the first heatRowCount (rows a smaller device type hides come back).
    TextGrid heat;
    int heatRowCount = 9;
    TextGrid pulses;
    TextGrid valves;

    std::array<int, kMaxHeatSystems> HeatSystemKeys{};   // 0 in a new window
    // The Wmin and Wmax texts of each stored heat system's row as opened: a cell that
    // still shows them keeps the stored limit, which the one-decimal text may round.
    std::array<std::array<QString, 2>, kMaxHeatSystems + 1> openedLimits;
    QString RowSystemType;    // copied into column 2 by FillHeatSystemRow
    QString RowSchemeCode;    // copied into column 4
};

// True when the operator's part of `a` and `b` is the same: the entries, the lists'
// choices and the three grids.
bool sameEditorContents(const ObjectEditorData &a, const ObjectEditorData &b);

QString heatHeading(int column);
QString pulseHeading(int column);

// `wmin`, `wmax`: kNoLimit (never set) shows an empty cell.
void FillHeatSystemRow(ObjectEditorData &d, int row, bool inUse, bool off, double wmin, double wmax,
                       bool wControl, int x, int y, bool existing);
// A Wmin or Wmax cell as the save writes it: an empty cell is no limit (NULL), kept
// as a null QVariant; false when the text is no number.
bool heatPowerLimitOf(const QString &cell, QVariant &value);
// Some shown row in use and not switched off.
bool AnyHeatSystemOn(const ObjectEditorData &d);
// A device type with n heat systems: n + 1 shown rows, rows 1..n numbered.
void setHeatSystemCount(ObjectEditorData &d, int n);

// The link list of a meter stored with `comPort`: `offered` ("Без обмена", "ETHERNET",
// then the ports free now) with the meter's own port put in its numeric place when
// it is missing, as it is while the exchange program holds it or when the port is
// not in [ComPorts]: the stored link is shown as stored, and a save keeps it.
QStringList linkKindsWithPort(const QStringList &offered, int comPort);
// The entry of `links` that the stored ComPort and TcpPort stand for: the port's
// entry, else "Без обмена" for TcpPort -25, else "ETHERNET".
ListChoice storedLinkKind(const QStringList &links, int comPort, int tcpPort);

// Which link panels the link kind shows.
struct LinkPanels {
    bool serial = false;    // Panel6
    bool network = false;   // Panel7 (and Label9, Edit7)
    bool archive = false;   // Panel8
};
LinkPanels linkPanels(int linkKind);

// The 8 upper-case hexadecimal digits of an address or head number.
QString hex8(qint64 value);

// What a grid click asks of the window after the rules have run.
enum class CellFollowUp { Done, ShowTypeList, PickPosition, RequestValveList };

// A left-button click on a cell of one of the three grids: toggles a flag or asks for
// a value through the prompter, and says what the window has to do next.
CellFollowUp editHeatCell(ObjectEditorData &d, Cell at);
CellFollowUp editPulseCell(ObjectEditorData &d, Cell at);
CellFollowUp editValveCell(ObjectEditorData &d, Cell at, bool listPending);

// The OK button's checks: the message of the first that fails, empty when all pass.
QString checkForSave(const ObjectEditorData &d);

enum class SlotAction { Nothing, Save, Delete };
// Slot r = 1..8.
SlotAction slotAction(const ObjectEditorData &d, int r);

} // namespace ws
