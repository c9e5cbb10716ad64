#pragma once
// The object-list order "Улица;Дом;Type": street and house in Russian text order
// without regard to letter case, then the device type; rows that tie keep the order
// they were added in (Код_сч). Every index into the state records follows it, so all
// readers sort with this one function.
#include <QString>
#include <vector>

namespace ws {

struct ObjectOrderKey {
    QString street;
    QString house;
    int type = 0;
    int key = 0;   // Код_сч
};

// The positions of `rows` in object-list order.
std::vector<int> objectListOrder(const std::vector<ObjectOrderKey> &rows);

// The same Russian text order for one pair of texts (the sorted filter lists): letter
// case does not count; texts equal but for case are ordered by their code points.
bool objectTextLess(const QString &a, const QString &b);

} // namespace ws
