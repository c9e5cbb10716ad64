#pragma once
// The named controls of the archive processing window as state: each control's text
// (an edit's text, a radio's or label's caption), whether it is shown, checked and
// enabled; and the drop-down lists (period boxes, event codes, column chooser) with
// their items and selection. The window mirrors them; the report logic reads them.
#include <QHash>
#include <QString>
#include <QStringList>

namespace reports {

struct ControlState {
    QString text;
    bool visible = true;
    bool checked = false;
    bool enabled = true;
};

class ControlStates {
public:
    // A control not met before reads as an empty, shown, unchecked, enabled one.
    const ControlState &get(const QString &name) const;
    ControlState &edit(const QString &name) { return controls_[name]; }
    QStringList names() const { return controls_.keys(); }

private:
    QHash<QString, ControlState> controls_;
};

// A drop-down list: its items and the selected one; an emptied box has no selection
// and an empty text.
struct DropDownBox {
    QStringList items;
    int index = -1;
    bool visible = true;

    QString text() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
    void clear()
    {
        items.clear();
        index = -1;
    }
};

} // namespace reports
