#pragma once
// TForm6 "Чтение архива": the archive reading window as the meter search and the
// collector dialogue fill it. It shows the core's ReadingWindowModel; its reading,
// pausing and stopping belong to the archive side, which builds on this window.
#include <QDialog>

class QAction;
class QLabel;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace ws {
struct ReadingWindowModel;
struct WorkstationState;
class MeterSearch;
}

class TForm6 : public QDialog {
    Q_OBJECT
public:
    TForm6(ws::ReadingWindowModel &model, ws::WorkstationState &state, ws::MeterSearch &search,
           QWidget *parent = nullptr);

    // The window takes the model: list, caption, actions, tool buttons.
    void applyModel();
    // Shown (not modal); sets ReadingWindowShown.
    void showWindow();
    // Collapsed to its tool bar; the row being read selected.
    void SizeOffExecute();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addAction(const char *name, const QString &caption);
    void placePanel();

    ws::ReadingWindowModel &model_;
    ws::WorkstationState &state_;
    QToolBar *toolBar_ = nullptr;
    QTableWidget *grid_ = nullptr;
    QLabel *panel1_ = nullptr;
    QAction *read_ = nullptr;
    QAction *pause_ = nullptr;
    QAction *stop_ = nullptr;
    QAction *deleteArh_ = nullptr;
    QAction *eraseUs2_ = nullptr;
    QToolButton *toolButton1_ = nullptr;
    QToolButton *toolButton9_ = nullptr;
    QToolButton *toolButton11_ = nullptr;
    QToolButton *toolButton12_ = nullptr;
};
