#pragma once
// LocationPicker, the location picker ("Укажите расположение счетчика"): the main window's map
// on a canvas of its own, maximised and modal. A click writes the map point into the
// object editor's row (columns 9 and 10) and into MapPickX/MapPickY; Esc or "Отмена"
// close it writing nothing. Its zoom is the main map's zoom.
#include <QDialog>

class CityMap;
class MapPaintBox;
class QScrollArea;
class QTableWidget;

class LocationPicker : public QDialog {
public:
    LocationPicker(CityMap &map, QWidget *parent = nullptr);

    // The editor row to write into; its X and Y cells mark the present position.
    void setEditorRow(QTableWidget *grid, int row);

    void ZoominExecute();
    void ZoomoutExecute();
    void clickOnMap();
    void mouseMoveOnMap(const QPoint &at);
    void startDrag(const QPoint &at, Qt::KeyboardModifiers modifiers);
    void endDrag(const QPoint &at);
    void paint(QPainter &painter);

    QScrollArea *scrollBox() const { return scrollBox_; }
    MapPaintBox *paintBox() const { return paintBox_; }
    bool hasPosition() const { return HasPosition; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void zoomTo(int step);
    void DrawPositionMarker(QPainter &painter, int x, int y) const;

    CityMap &map_;
    QScrollArea *scrollBox_ = nullptr;
    MapPaintBox *paintBox_ = nullptr;
    bool Dragging = false;
    int DragStartX = 0;
    int DragStartY = 0;
    bool HasPosition = false;
    int PositionX = 0;
    int PositionY = 0;
    QTableWidget *grid_ = nullptr;
    int EditorRow = -1;
};

// pickMapPosition: the picker for one row of the object editor's grid; true when a
// point was picked.
bool pickMapPosition(CityMap &map, QTableWidget *grid, int row, QWidget *parent);
