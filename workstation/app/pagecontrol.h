#pragma once
// PageControl1 of the main window: a tab widget whose tabs can be painted in a colour
// of their own with a bold caption, so the tabs holding faults stand out.
#include <QColor>
#include <QTabWidget>

class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);
    // An invalid colour paints the tab as usual.
    void setTabColour(int index, const QColor &colour);
};
