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

} // namespace ws
