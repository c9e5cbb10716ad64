#pragma once
// The city map of the main window: ScrollBox1 with the paint box PaintBox1, the
// selected-object picture Image2 and the hover marker Image3. It loads vector and
// raster maps, zooms, paints the map with the object markers, and handles the mouse:
// hints, click cycling, the context menus, dragging and the full-width map.
#include "workstation/app/mainactions.h"
#include "workstation/views/mapobjects.h"
#include "workstation/views/mapstate.h"

#include <QObject>
#include <QPoint>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QScrollArea;
class QWidget;
class MapPaintBox;

namespace ws {
struct WorkstationSettings;
struct WorkstationState;
class MonitoringSeam;
class ViewsSeam;
}

class CityMap : public QObject {
    Q_OBJECT
public:
    // What the map needs of its window.
    struct Window {
        QWidget *form = nullptr;
        QWidget *pageMap = nullptr;
        QWidget *listPanel = nullptr;          // Panel1, width 0 for the full-width map
        // The state records of the object list's rows, in row order.
        std::function<std::vector<int>()> listedRecords;
        // SelectObjectByNumber of the object list.
        std::function<void(int)> selectObject;
        // Right click on the map: the object menu (PopupMenu1) for an object; the
        // list's menus learn that the map opened them.
        std::function<QMenu *()> objectMenu;
        std::function<void()> popupFromMap;
        const MainActions *actions = nullptr;   // the main window's commands
        std::function<ws::MonitoringSeam &()> monitoring;
        std::function<void()> startExchange;   // startExchangeProgram
        std::function<void(int)> setListPanelWidth;
    };
    CityMap(ws::WorkstationState &state, ws::ViewsSeam &objectList, Window window);
    ~CityMap() override;

    views::MapState &mapState() { return map_; }
    int mapKind() const { return map_.MapKind; }

    // Loading and zoom.
    void LoadMap(const QString &mapCommand);
    void OpenMapExecute();
    void ZoominExecute();
    void ZoomoutExecute();
    // The shared zoom step changed to `step` (a raster step's bitmap loaded); false,
    // with the step kept, when its bitmap cannot be read.
    bool setZoomStep(int step);
    // The paint box sized to the current step's ranges.
    void fitPaintBox();
    // The open dialog of OpenMapExecute; tests put their choice here.
    std::function<QString()> chooseMapFile;

    // Painting.
    void repaintMap();
    void DrawMapObjects();
    void paint(QPainter &painter);

    // Views and actions.
    void showMapView();
    void ShowExecute();
    void SizeFullExecute();
    void MoveExecute();
    // RdctDBExecute of the object editor, once there is one (enables Move).
    void setObjectEditor(std::function<void()> rdctDb);
    // The selected-object picture at the selected object (ShowCurrentObject's part);
    // a record that is no object (a group row) takes the picture away.
    void placeSelectedObject(int record);

    // Close.
    void storeSettings(ws::WorkstationSettings &s) const;
    void releaseMap();

    // Mouse (paint-box pixels).
    void mouseMoveOnMap(const QPoint &at);
    void clickOnMap();
    void doubleClickOnMap();
    void openMenuOnMap(const QPoint &at);
    void startDrag(const QPoint &at);
    void endDrag(const QPoint &at);
    void mouseMoveOnPin(const QPoint &at);
    const views::MapHitList &hitList() const { return hits_; }
    QPoint mapMouse() const { return {MapMouseX, MapMouseY}; }
    bool dragging() const { return MapDragging; }

    // The picker and the map share the map's point fields.
    int MapPickX = 0;
    int MapPickY = 0;
    bool MovingObject = false;
    int MapMouseX = 0;
    int MapMouseY = 0;

    QScrollArea *scrollBox() const { return scrollBox_; }
    MapPaintBox *paintBox() const { return paintBox_; }
    QMenu *mapMenu() const { return mapMenu_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool loadVector(const QString &path, bool atStart);
    bool loadRaster(const QString &path, bool atStart);
    bool loadRasterStep(int step, QString &error);
    void afterLoad();
    void setScrollPositions(int h, int v);
    void zoomTo(int step);
    void reportMapFault(const QString &message);
    void enableMapActions(bool on);
    void clearMapView();
    std::vector<int> listedRecords() const;
    std::vector<int> recordsAt(const QPoint &at, bool firstOnly) const;
    QString hintFor(const std::vector<int> &records) const;
    void DrawSelectedMarker(int record);
    // The picture and the hover marker moved to their objects' pixels as the map now
    // stands (zoom step and scroll positions).
    void followObjects();
    QPoint onViewport(int record) const;
    void SelectObjectByNumber(int record);
    std::array<views::MarkerStyle, 5> markerStyles() const;

    ws::WorkstationState &state_;
    ws::ViewsSeam &list_;
    Window w_;
    MainActions actions_;   // the main window's, none without one
    views::MapState map_;
    QScrollArea *scrollBox_ = nullptr;
    MapPaintBox *paintBox_ = nullptr;
    QLabel *selectedPin_ = nullptr;
    QLabel *hoverMarker_ = nullptr;
    int pinRecord_ = -1;      // the object Image2 stands on, -1 none
    int markerRecord_ = -1;   // the object Image3 is drawn for, -1 none
    QMenu *mapMenu_ = nullptr;
    std::function<void()> rdctDb_;

    views::MapHitList hits_;
    bool MapDragging = false;
    int MapDragStartX = 0;
    int MapDragStartY = 0;
    bool DragPausedMonitoring = false;
    bool CentreOnSelection = false;
    // Scroll positions asked for before the scroll box had its size.
    bool positionsPending_ = false;
    int pendingH_ = 0;
    int pendingV_ = 0;
};
