#pragma once
// StringGrid1, the object list's grid: a table view over the list's text grid. Row 0
// of the text grid (the captions) is the view's header; text-grid row r is view row
// r - 1. Cells are painted as the list's paint decisions say. Mouse presses reach the
// owner after the view has moved its current cell, as the grid did.
#include "platform/cell.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <functional>

namespace ws {
class ObjectList;
struct CellPaint;
}

class ObjectListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ObjectListModel(const ws::ObjectList &list, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After the rows changed (a build): the view starts over.
    void rebuilt();
    // After texts changed in place: repainted, the scroll position kept.
    void refreshed();

private:
    const ws::ObjectList &list_;
    int rows_ = 0;
    int columns_ = 0;
};

class ObjectListGrid : public QTableView {
    Q_OBJECT
public:
    explicit ObjectListGrid(QWidget *parent = nullptr);

    // The cell decision (text-grid coordinates) and the image-list icons.
    using PaintDecision = std::function<ws::CellPaint(Cell at)>;
    void setPaintDecision(PaintDecision decide) { decide_ = std::move(decide); }
    const PaintDecision &paintDecision() const { return decide_; }
    static QPixmap listIcon(int index);

    // Text-grid row and column under a point of the viewport (row 0 for the header).
    int gridRowAt(const QPoint &viewportPos) const;

Q_SIGNALS:
    // A mouse press (text-grid cell, button, x from the grid's left edge).
    void cellPressed(Cell at, Qt::MouseButton button, int x);
    // The context menu asked for at a text-grid cell; `globalPos` where the menu goes.
    void contextPopup(Cell at, const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    PaintDecision decide_;
};

// The caption row, painted by the same decisions (row 0).
class ObjectListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ObjectListHeader(ObjectListGrid *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ObjectListGrid *grid_;
};
