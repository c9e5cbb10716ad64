#pragma once
// InstantValuesViewer "Мгновенные значения": an instantaneous-values file as a table, for the
// object selected in the object list or for a file the operator picks. Created at
// program start, shown without holding the main window.
#include <QWidget>

class QTableWidget;

namespace ws {
struct WorkstationState;
class ViewsSeam;
}

class InstantValuesViewer : public QWidget {
    Q_OBJECT
public:
    InstantValuesViewer(ws::WorkstationState &state, ws::ViewsSeam &views, QWidget *parent = nullptr);

    // ViewMonExecute: tag 1 asks for a file ("Мгновенные значения..." of the file
    // menu); any other tag shows the file of the selected object.
    void ViewMonExecute(int tag);
    // Fills the table from the file and shows the window; false (with the message
    // shown) when the file has no readings.
    bool showFile(const QString &path);

private:
    QString askForFile();

    ws::WorkstationState &state_;
    ws::ViewsSeam &views_;
    QTableWidget *grid_ = nullptr;
};
