#pragma once
// The signalling list (tab "Сигнализация", grid StringGrid4): the watched discrete
// inputs of impulse-input heads (ИБ) and of the computing units' own pair of inputs
// (ВУ), rebuilt from Список_ИБ on every refresh. Column 6 keeps the value last shown
// and is the only memory of the change detection; a change that reaches the alarm
// state (0), or leaves it, is reported.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

namespace ws {

constexpr int kSignallingColumns = 8;
using SignallingCells = std::array<QString, kSignallingColumns>;

// The fields of one Список_ИБ row the list uses.
struct ImpulseHeadRow {
    int key = 0;              // Код
    qint64 headNumber = 0;    // Номер_головы
    QString street;           // Улица
    QString house;            // Дом
    int meterNumber = 0;      // Number
    QString comment;          // Комментарий
    QString state1;           // Состояние1
    QString state0;           // Состояние0
    int control = 0;          // Контроль
    QVariant value;           // Значение (NULL until the exchange program wrote it)
    int index = 0;            // Индекс
};

// A computing unit's own pair of inputs rather than an impulse-input head.
bool isComputingUnitHead(qint64 headNumber);
// Номер_головы as the list shows it: 8 upper-case hexadecimal digits.
QString headNumberText(qint64 headNumber);
// The part of a ВУ text for input 1 or 2: before / after the first ';'; a text
// without ';' serves both inputs.
QString inputPart(const QString &text, int input);

extern const QString NoLinkText;   // "НЕТ СВЯЗИ"

struct SignallingRefresh {
    std::vector<SignallingCells> rows;   // data rows, grid row = index + 1
    std::vector<int> changedRows;        // grid rows (1-based) whose change is reported
    bool tabVisible = false;
};

// FillAlarmTable: the new rows from the table rows (in table order) and the data rows
// the grid showed before (`previous`, compared by position).
SignallingRefresh refreshSignallingList(const std::vector<ImpulseHeadRow> &heads,
                                        const std::vector<SignallingCells> &previous);

// Tab colour: GrpColor2 when some row is in its alarm state or has no link, else the
// button face.
int signallingTabColour(const std::vector<SignallingCells> &rows, int grpColor2, int buttonFace);

// Reads every row of Список_ИБ in table order. False with `error` on a database error.
bool readImpulseHeads(const QSqlDatabase &db, std::vector<ImpulseHeadRow> &rows, QString *error = nullptr);

// "Отключить контроль": the watched bit of the input shown in a grid row
// cleared (head text from column 3, input from column 7). Finds the first row whose
// head number reads `headText`; nothing when there is none. True when a row changed.
bool switchOffControl(const QSqlDatabase &db, const QString &headText, const QString &inputText,
                      QString *error = nullptr);
// The new Контроль of a head for that command.
int controlAfterSwitchOff(qint64 headNumber, int control, const QString &inputText);

} // namespace ws
