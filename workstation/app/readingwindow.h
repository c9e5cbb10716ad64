#pragma once
// ReadingWindow "Чтение архива": the small stay-on-top window that lists the meters whose
// archives are read through the exchange program, one after another, with each
// meter's progress and result. It shows the core's ReadingWindowModel; reading,
// pausing and stopping are the archive side's, deleting and clearing on a collector
// the collector dialogue's.
#include "platform/cell.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace ws {
struct ReadingWindowModel;
struct WorkstationState;
class ArchivesSeam;
class MeterSearch;
}

class ReadingWindow : public QDialog {
    Q_OBJECT
public:
    ReadingWindow(ws::ReadingWindowModel &model, ws::WorkstationState &state, ws::MeterSearch &search,
           ws::ArchivesSeam &archives, QWidget *parent = nullptr);

    // The window takes the model: list, caption, actions, tool buttons.
    void applyModel();
    // Shown (not modal); sets ReadingWindowShown.
    void showWindow();
    // Collapsed to its tool bar and 46 pixels of list, the row being read in view;
    // expanded to the list's last height.
    void collapseReadingWindow();
    void expandReadingWindow();
    // The list's current row.
    void setCurrentRow(int row);
    int listHeight() const { return listHeight_; }

    // Column 1's image and column 6's icon of a row, for the list's painter.
    enum class RowImage { None, Heading, Marked, Unmarked, Error, Success };
    static RowImage markImage(int row, const QString &mark);
    static RowImage stateImage(int row, const QString &state);

    // Escape: as the title bar's close button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QAction *addAction(const char *name, const QString &caption);
    QToolButton *addButton(const char *name, QAction *action);
    void buildOptionsMenu();
    void onCellPressed(Cell at);

    ws::ReadingWindowModel &model_;
    ws::WorkstationState &state_;
    ws::ArchivesSeam &archives_;
    QToolBar *toolBar_ = nullptr;
    QTableWidget *grid_ = nullptr;
    QLabel *spacerPanel_ = nullptr;
    QAction *read_ = nullptr;
    QAction *pause_ = nullptr;
    QAction *stop_ = nullptr;
    QAction *deleteArchives_ = nullptr;
    QAction *eraseMedium_ = nullptr;
    QMenu *options_ = nullptr;
    QToolButton *readButton_ = nullptr;
    QToolButton *optionsButton_ = nullptr;    // the option drop-down
    QToolButton *deleteArchivesButton_ = nullptr;
    QToolButton *eraseMediumButton_ = nullptr;
    int listHeight_ = 0;
};
