#pragma once
// Objects on the map: marker pixels and painting, the objects under the mouse
// (MapHitList) and the hint text of an object.
#include <QColor>
#include <QPoint>
#include <QString>
#include <array>
#include <vector>

class QPainter;

namespace ws {
struct MeterState;
}

namespace views {

struct MapRegisters;

// The pixel of an object at q map units per pixel: (MapX div q, MapY div q).
QPoint markerPixel(const ws::MeterState &m, int q);

// The mouse is on the marker at `object`: inside the 9 × 9 square around it.
bool markerHit(const QPoint &object, const QPoint &mouse);

// "\nсостояние: " and the first state that applies, "ОШИБКА" with its detail lines.
QString MapObjectHint(const ws::MeterState &m);
// One object's block of the map hint: address, meter, scheme, system type and state.
QString mapHintBlock(const ws::MeterState &m);

// The state records under the mouse and the one that clicks select.
class MapHitList {
public:
    static constexpr int kCapacity = 50;
    // A new set of hits; the cursor stays where it was when it lies inside it.
    void rebuild(const std::vector<int> &records);
    void clear();
    // The record at the cursor, −1 when nothing is under the mouse.
    int current() const { return count_ > 0 ? entries_[size_t(cursor_)] : -1; }
    // Moves the cursor to the next hit (back to the first after the last).
    void advance();
    bool contains(int record) const;
    int count() const { return count_; }
    int cursor() const { return cursor_; }

private:
    std::array<int, kCapacity> entries_{{-1}};
    int count_ = 0;
    int cursor_ = 0;
};

// Marker style of one of the five state colours.
struct MarkerStyle {
    int colour = 0;   // Windows colour value
    bool large = false;
};

struct MarkerRadii {
    int outer, inner;
};
inline MarkerRadii markerRadii(bool large) { return large ? MarkerRadii{7, 5} : MarkerRadii{5, 3}; }

// A marker: a white filled circle and a filled circle in the state colour inside it;
// the outlines use the painter's present pen.
void drawMarker(QPainter &painter, const QPoint &at, bool large, const QColor &colour);

// The five passes over the listed records (indexes into `states`): each pass draws the
// records of its colour in its size. Records in `skip` are left out.
void drawMapObjects(QPainter &painter, const std::vector<ws::MeterState> &states, const std::vector<int> &records,
                    const std::array<MarkerStyle, 5> &styles, int q, const MapHitList *skip);

} // namespace views
