/*
 * Shows a ReadingWindowModel as a list under a tool bar and passes the user's commands to the
 * meter search and the archives. Commands change the model or start work, and applyModel then
 * copies its caption, cells, column widths and button states into the widgets; the delegate
 * derives marks and icons from the cell texts. While a run over all meters is on, Esc and the
 * title bar's close button are led to the Stop action instead of closing. An accepted close clears
 * the window's two flags in the shared state.
 */
#include "workstation/app/readingwindow.h"

#include "workstation/core/metersearch.h"
#include "workstation/core/readingwindowmodel.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pixels of the list left when the window is collapsed, and also the limit up to which resizeEvent
// does not remember a list height.
constexpr int kCollapsedList = 46;

// Marks, state icons and greyed rows of the reading list.
class ReadingListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class's painting is not called, so whatever a cell shows has to be drawn here.
        // The highlight colour is used for a selected row that is greyed; other selected rows keep
        // their usual background.
        const QAbstractItemModel *model = index.model();
        const int row = index.row();
        const int column = index.column();
        const QString text = index.data().toString();
        const bool selected = option.state & QStyle::State_Selected;
        // Column 7 holds the row's switch, and "Off" there greys the cells from column 2 on. It is
        // read through the model, so it works for every cell of the row, even with column 7
        // hidden.
        const bool greyed = row > 0 && model->index(row, 7).data().toString() == QLatin1String("Off");
        QColor background = Qt::white, foreground = Qt::black;
        if (column >= 2 && row > 0 && greyed) {
            background = selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Midlight);
            foreground = selected ? Qt::white : Qt::gray;
        } else if (row == 0 || column < 2) {
            background = option.palette.color(QPalette::Button);
        }
        painter->fillRect(option.rect, background);
        if (column == 1) {
            drawImage(painter, option.rect.adjusted(2, 2, 0, 0), ReadingWindow::markImage(row, text));
            // The text of this column is a code for the picture and must not be drawn over it.
            return;
        }
        int indent = 2;
        if (column == 6) {
            const ReadingWindow::RowImage icon = ReadingWindow::stateImage(row, text);
            if (icon != ReadingWindow::RowImage::None)
                drawImage(painter, option.rect.adjusted(2, 4, 0, 0), icon);
            // Used with or without an icon, so that the texts line up: the icon takes 16 pixels
            // from 2 to 18, and 4 more keep the text off it.
            indent = 22;
        }
        painter->setPen(foreground);
        painter->drawText(option.rect.adjusted(indent, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }

private:
    static void drawImage(QPainter *painter, const QRect &at, ReadingWindow::RowImage image)
    {
        QStyle::StandardPixmap pixmap;
        switch (image) {
        case ReadingWindow::RowImage::Heading: pixmap = QStyle::SP_FileDialogListView; break;
        case ReadingWindow::RowImage::Marked: pixmap = QStyle::SP_DialogYesButton; break;
        case ReadingWindow::RowImage::Unmarked: pixmap = QStyle::SP_DialogNoButton; break;
        case ReadingWindow::RowImage::Error: pixmap = QStyle::SP_MessageBoxCritical; break;
        case ReadingWindow::RowImage::Success: pixmap = QStyle::SP_DialogApplyButton; break;
        // None has no picture; leaving here also keeps the unset pixmap from being used.
        default: return;
        }
        painter->drawPixmap(at.topLeft(), QApplication::style()->standardIcon(pixmap).pixmap(16, 16));
    }
};

} // namespace

ReadingWindow::RowImage ReadingWindow::markImage(int row, const QString &mark)
{
    if (row == 0)
        return RowImage::Heading;
    // Anything but exactly "R", an empty cell included, counts as unmarked.
    return mark == QLatin1String("R") ? RowImage::Marked : RowImage::Unmarked;
}

ReadingWindow::RowImage ReadingWindow::stateImage(int row, const QString &state)
{
    // "Ошибка ..." and "Чтение архива завершено успешно"; progress texts in capitals
    // get none.
    if (row == 0 || state.size() < 2)
        return RowImage::None;
    // The second letter decides, and case matters: "Ошибка" has a small "ш" and "Чтение" a small
    // "т", while "ЧТЕНИЕ" has a capital "Т" and gets no icon.
    if (state[1] == QChar(u'ш'))
        return RowImage::Error;
    if (state[1] == QChar(u'т'))
        return RowImage::Success;
    return RowImage::None;
}

// The model, the state and the archives are kept as references, and the search is captured by
// reference in the connections below, so all four must outlive the window.
ReadingWindow::ReadingWindow(ws::ReadingWindowModel &model, ws::WorkstationState &state, ws::MeterSearch &search,
               ws::ArchivesSeam &archives, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      model_(model), state_(state), archives_(archives)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Чтение архива"));
    setModal(false);
    setMinimumWidth(250);
    resize(777, 264);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setFixedHeight(24);
    toolBar_->setIconSize(QSize(16, 16));

    read_ = addAction("Read", QStringLiteral("Читать архив"));
    pause_ = addAction("Pause", QStringLiteral("Приостановить чтение"));
    pause_->setCheckable(true);
    stop_ = addAction("Stop", QStringLiteral("Завершить чтение"));
    QAction *select = addAction("Select", QStringLiteral("Выделить все"));
    QAction *sizeOff = addAction("SizeOff", QStringLiteral("Свернуть"));
    QAction *sizeOn = addAction("SizeOn", QStringLiteral("Развернуть"));
    eraseMedium_ = addAction("EraseUS2", QStringLiteral("Очистить УС2"));
    deleteArchives_ = addAction("DeleteArh", QStringLiteral("Удалить архивы"));
    QAction *restore = addAction("Restore", QStringLiteral("Восстановить"));
    const struct {
        QAction *action;
        QStyle::StandardPixmap icon;
    } icons[] = {{read_, QStyle::SP_MediaPlay},         {pause_, QStyle::SP_MediaPause},
                 {stop_, QStyle::SP_MediaStop},         {select, QStyle::SP_FileDialogContentsView},
                 {sizeOff, QStyle::SP_TitleBarShadeButton}, {sizeOn, QStyle::SP_TitleBarUnshadeButton},
                 {eraseMedium_, QStyle::SP_TrashIcon},     {deleteArchives_, QStyle::SP_DialogDiscardButton},
                 {restore, QStyle::SP_TitleBarNormalButton}};
    for (const auto &i : icons)
        i.action->setIcon(style()->standardIcon(i.icon));

    readButton_ = addButton("ToolButton1", read_);
    addButton("ToolButton2", pause_);
    addButton("ToolButton3", stop_);
    toolBar_->addSeparator();
    addButton("ToolButton5", select);
    deleteArchivesButton_ = addButton("ToolButton11", deleteArchives_);
    eraseMediumButton_ = addButton("ToolButton12", eraseMedium_);
    buildOptionsMenu();
    // Panel1 takes the room between the buttons, so the buttons after it stay at the
    // right edge; the window is never narrower than its buttons, so the tool bar never
    // hides one behind an extension button.
    spacerPanel_ = new QLabel(toolBar_);
    spacerPanel_->setObjectName(QStringLiteral("Panel1"));
    spacerPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacerPanel_);
    addButton("ToolButton6", sizeOff);
    addButton("ToolButton7", sizeOn);
    addButton("ToolButton8", restore);
    // A second button for the same action: both trigger one slot and follow one enabled state, so
    // applyModel has a single place to set.
    addButton("ToolButton10", stop_);
    setMinimumWidth(std::max(minimumWidth(), toolBar_->sizeHint().width()));

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setColumnCount(ws::ReadingWindowModel::Columns);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->horizontalHeader()->setVisible(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setMinimumSize(1, 1);   // collapsed, 46 pixels of it stay
    grid_->setItemDelegate(new ReadingListDelegate(grid_));
    // One starting width per model column. The loop reads an entry for each of
    // ReadingWindowModel::Columns, so a column added to the model needs a width here too.
    const int widths[] = {12, 21, 117, 83, 71, 117, 275, 4};
    for (int c = 0; c < ws::ReadingWindowModel::Columns; ++c)
        grid_->setColumnWidth(c, widths[c]);
    auto *popup = new QMenu(grid_);
    popup->addAction(QStringLiteral("Свернуть"), this, &ReadingWindow::collapseReadingWindow);
    popup->addAction(QStringLiteral("Развернуть"), this, &ReadingWindow::expandReadingWindow);
    // Goes through Stop rather than close(), so closing from the menu takes the same path as the
    // tool bar's Stop buttons.
    popup->addAction(QStringLiteral("Закрыть"), stop_, &QAction::trigger);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, popup,
            [this, popup](const QPoint &at) { popup->popup(grid_->viewport()->mapToGlobal(at)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(grid_);
    // The list height of the window size set above, 240, so that expanding has a height to return
    // to before any resizing.
    listHeight_ = 264 - 24;

    // Wraps a handler so that the widgets take over the model as soon as it returns. The handler
    // is copied into the inner lambda, because the connections use it long after the constructor's
    // locals are gone.
    const auto then = [this](auto handler) {
        return [this, handler] {
            handler();
            applyModel();
        };
    };
    connect(read_, &QAction::triggered, this, then([&search] { search.readArchives(); }));
    // A click has already switched the button when this runs. applyModel then sets it to the
    // model's pauseChecked, so the button ends up showing the model's state and not merely the
    // click.
    connect(pause_, &QAction::triggered, this, [this](bool checked) {
        archives_.pauseReading(checked);
        applyModel();
    });
    connect(stop_, &QAction::triggered, this, then([this] { archives_.toggleReadingAllMeters(); }));
    connect(deleteArchives_, &QAction::triggered, this, then([&search] { search.deleteMarkedCollectorArchives(); }));
    connect(eraseMedium_, &QAction::triggered, this, then([&search] { search.eraseCollectorMedium(); }));
    connect(select, &QAction::triggered, this, then([this] { model_.ToggleAllMarks(); }));
    connect(sizeOff, &QAction::triggered, this, &ReadingWindow::collapseReadingWindow);
    connect(sizeOn, &QAction::triggered, this, &ReadingWindow::expandReadingWindow);
    // Acts on the parent window, not on this one, and does nothing unless that window is
    // minimised.
    connect(restore, &QAction::triggered, this, [this] {
        if (QWidget *main = parentWidget(); main && main->isMinimized())
            main->showNormal();
    });
    // Pressed rather than clicked: onCellPressed asks which mouse button is down, and after the
    // release that can no longer be told.
    connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int column) { onCellPressed(Cell{row, column}); });
}

QAction *ReadingWindow::addAction(const char *name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(caption);
    return a;
}

// Buttons join the tool bar in the order of the calls, so the order in the constructor is the
// order on the screen.
QToolButton *ReadingWindow::addButton(const char *name, QAction *action)
{
    auto *b = new QToolButton(toolBar_);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFixedWidth(25);
    toolBar_->addWidget(b);
    return b;
}

// "Выбор чтения архива": the hourly and events sections and replace or append, the
// options of the next requests, kept in the settings.
void ReadingWindow::buildOptionsMenu()
{
    options_ = new QMenu(this);
    options_->setObjectName(QStringLiteral("PopupMenu2"));
    QAction *hourly = options_->addAction(QStringLiteral("Часовой"));
    hourly->setObjectName(QStringLiteral("N_Hourly"));
    hourly->setCheckable(true);
    QAction *events = options_->addAction(QStringLiteral("Событий"));
    events->setObjectName(QStringLiteral("N_Events"));
    events->setCheckable(true);
    options_->addSeparator();
    // An action group is exclusive by default: checking one of its two actions unchecks the other.
    auto *mode = new QActionGroup(options_);
    QAction *replace = options_->addAction(QStringLiteral("Заменить"));
    replace->setObjectName(QStringLiteral("N_Replace"));
    QAction *append = options_->addAction(QStringLiteral("Дописать"));
    append->setObjectName(QStringLiteral("N_Append"));
    for (QAction *a : {replace, append}) {
        a->setCheckable(true);
        mode->addAction(a);
    }
    replace->setChecked(true);
    // A reference into the shared settings; the slots below write straight through it, so a choice
    // takes effect at once and needs no confirmation.
    ws::ObmenSection &o = state_.settings.obmen;
    // The check marks are read again at each opening, so they show changes made to the settings
    // elsewhere. setChecked does not emit triggered, so this does not write the values back. The
    // action pointers are captured by copy, as they are locals of this method.
    connect(options_, &QMenu::aboutToShow, this, [=, &o] {
        hourly->setChecked(o.F_hr);
        events->setChecked(o.F_sb);
        (o.F_arhiv ? append : replace)->setChecked(true);
    });
    connect(hourly, &QAction::triggered, this, [&o](bool on) { o.F_hr = on; });
    connect(events, &QAction::triggered, this, [&o](bool on) { o.F_sb = on; });
    connect(replace, &QAction::triggered, this, [&o] { o.F_arhiv = false; });
    connect(append, &QAction::triggered, this, [&o] { o.F_arhiv = true; });

    optionsButton_ = new QToolButton(toolBar_);
    optionsButton_->setObjectName(QStringLiteral("ToolButton9"));
    optionsButton_->setToolTip(QStringLiteral("Выбор чтения архива"));
    optionsButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    optionsButton_->setMenu(options_);
    optionsButton_->setPopupMode(QToolButton::InstantPopup);
    optionsButton_->setAutoRaise(true);
    toolBar_->addWidget(optionsButton_);
}

void ReadingWindow::applyModel()
{
    setWindowTitle(model_.caption);
    grid_->setRowCount(model_.rowCount());
    for (int r = 0; r < model_.rowCount(); ++r)
        for (int c = 0; c < ws::ReadingWindowModel::Columns; ++c) {
            const QString &text = model_.rows[size_t(r)][size_t(c)];
            QTableWidgetItem *item = grid_->item(r, c);
            // Items are created on first need and reused later, and equal texts are left alone, so
            // a call after a small change touches few cells.
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            if (item->text() != text)
                item->setText(text);
        }
    for (int c = 0; c < ws::ReadingWindowModel::Columns; ++c) {
        grid_->setColumnHidden(c, model_.columnHidden[size_t(c)]);
        // A negative width means that the model asks for none, and the column keeps the width it
        // has.
        if (model_.columnWidth[size_t(c)] >= 0)
            grid_->setColumnWidth(c, model_.columnWidth[size_t(c)]);
    }
    read_->setEnabled(model_.readEnabled);
    pause_->setEnabled(model_.pauseEnabled);
    // setChecked emits toggled but not triggered, so following the model here does not call
    // pauseReading again.
    pause_->setChecked(model_.pauseChecked);
    pause_->setToolTip(model_.pauseChecked ? QStringLiteral("Продолжить чтение") : QStringLiteral("Приостановить чтение"));
    stop_->setEnabled(model_.stopEnabled);
    deleteArchives_->setEnabled(model_.deleteEnabled);
    deleteArchivesButton_->setVisible(model_.collectorButtonsVisible);
    eraseMediumButton_->setVisible(model_.collectorButtonsVisible);
    eraseMedium_->setVisible(model_.collectorButtonsVisible);
    deleteArchives_->setVisible(model_.collectorButtonsVisible);
    setProperty("Tag", model_.tag);
}

void ReadingWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Collapsing leaves a list of 46 pixels, which is not above the limit, so the last larger
    // height survives for expanding. A window 264 high with the tool bar's 24 gives 240, which is
    // remembered.
    const int list = height() - toolBar_->height();
    if (list > kCollapsedList)
        listHeight_ = list;
}

void ReadingWindow::showWindow()
{
    // The widgets take over the model before the window appears, so it does not open with the
    // contents of its last showing.
    applyModel();
    state_.ReadingWindowShown = true;
    show();
    raise();
}

void ReadingWindow::setCurrentRow(int row)
{
    // A row outside the grid leaves the current cell as it is.
    if (row >= 0 && row < grid_->rowCount())
        grid_->setCurrentCell(row, 2);
}

void ReadingWindow::collapseReadingWindow()
{
    resize(width(), toolBar_->height() + kCollapsedList);
    // Row 0 is the heading, so a ReadListRow of 0 means there is no row to keep in sight; a row
    // the grid does not have yet is passed over as well.
    if (state_.ReadListRow != 0 && state_.ReadListRow < grid_->rowCount()) {
        // Passing through row 0 makes the next call a real change of the current cell even if the
        // row was current already. The scrolling then brings it into the 46 pixels left, which
        // hold little more than two rows of 20.
        setCurrentRow(0);
        setCurrentRow(state_.ReadListRow);
        grid_->scrollToItem(grid_->item(state_.ReadListRow, 2));
    }
}

void ReadingWindow::expandReadingWindow()
{
    // Undoes collapseReadingWindow with the height kept by resizeEvent: 24 + 240 gives 264 again.
    resize(width(), toolBar_->height() + listHeight_);
}

void ReadingWindow::onCellPressed(Cell at)
{
    // The left button marks; the right one opens the pop-up menu.
    if (at.column != 1 || (QApplication::mouseButtons() & Qt::RightButton))
        return;
    // The heading's mark switches the marks of the whole list and leaves the current row alone; a
    // row's mark switches that row and makes it current.
    if (at.row == 0) {
        model_.ToggleAllMarks();
    } else {
        model_.toggleMark(at.row);
        setCurrentRow(at.row);
    }
    applyModel();
}

// A list run of "Всех счетчиков" ends as the window's own "Закрыть" ends it: Stop asks
// whether to end it, closes the window on Yes and keeps it on No. A window that shows
// no such run (the automatic download's) just closes.
void ReadingWindow::reject()
{
    // QDialog calls reject() on Esc. Its own version would hide the window through done() without
    // a close event; close() leads to closeEvent, where the shared flags are cleared.
    if (archives_.readingAllMeters())
        stop_->trigger();
    else
        close();
}

void ReadingWindow::closeEvent(QCloseEvent *event)
{
    // The program's own closes have decided already; the title bar's close button has
    // not. Stop runs once this close request is over, so that its question and what
    // follows a collector list do not run inside it.
    if (event->spontaneous() && archives_.readingAllMeters()) {
        event->ignore();
        QTimer::singleShot(0, stop_, &QAction::trigger);
        return;
    }
    // Reached when the close is accepted, by the program or by the user with no run over all
    // meters. An ignored close returns above and leaves both flags set as they were. QDialog's own
    // closeEvent is not called, since it would call reject(), which calls close() again.
    state_.ReadingWindowShown = false;
    state_.ArchiveReadActive = false;
    event->accept();
}
