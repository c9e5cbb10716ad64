#pragma once
// What the console's reader thread hands to the window. The reader touches no control:
// every call below runs on the window thread, queued there in the order made
// (QueuedConsoleView); the reader never waits for the window.
#include <QObject>
#include <QString>

#include <array>

namespace console {

// What the display shows: two lines (or status texts) and where the cursor or the
// edited field lies.
struct DisplayLines {
    QString line1, line2;
    int cursor = 0;        // within its line, 0-23
    int mode = 0;          // 0 a field is edited, 2 cursor shown, else plain
    int fieldStart = 0;    // within its line, 0-23
    int fieldLength = 0;
    int secondLine = 0;    // 1: the cursor or the field lies in line 2
};

// A status text: shown plain.
DisplayLines statusText(const QString &line1, const QString &line2 = QString());

// Parameter-table numbers: 0-10 "Значение", 14-24 "Минимум", 28-38 "Максимум".
using ParamValues = std::array<float, 42>;

// The line mode the parameter table's protocol list shows.
enum class ShownLineMode { Echo, Plain, Other };

class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual void ShowLines(const DisplayLines &lines) = 0;
    virtual void ShowParams(const ParamValues &values) = 0;
    virtual void ReportError(const QString &text) = 0;
    virtual void SetWindowIcon(int index) = 0;
    virtual void ClearDisplay() = 0;
    // Headings and row names, the protocol list with the detected mode, the address
    // field showing `addressText`.
    virtual void ShowParamTable(ShownLineMode mode, const QString &addressText) = 0;
    // The number label: "№" and the number.
    virtual void ShowNumber(const QString &number) = 0;
    // The link panel closed ("Параметры связи" released).
    virtual void CloseLinkPanel() = 0;
};

// Queues each call of the wrapped view, with copies of its arguments, to the thread of
// `context` and returns at once; on that thread itself the call runs directly. Calls
// still queued when `context` goes are dropped, so the window may wait for a reader
// that is making them.
class QueuedConsoleView : public ConsoleView {
public:
    QueuedConsoleView(ConsoleView &view, QObject *context);
    void ShowLines(const DisplayLines &lines) override;
    void ShowParams(const ParamValues &values) override;
    void ReportError(const QString &text) override;
    void SetWindowIcon(int index) override;
    void ClearDisplay() override;
    void ShowParamTable(ShownLineMode mode, const QString &addressText) override;
    void ShowNumber(const QString &number) override;
    void CloseLinkPanel() override;

private:
    template <typename F> void run(F &&call);
    ConsoleView &view_;
    QObject *context_;
};

} // namespace console
