#include "workstation/core/objectlistorder.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace ws {

namespace {

const QCollator &russianCollator()
{
    // One per thread: the monitoring pass sorts while the window sorts its lists.
    static thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Rank of every distinct text in Russian order: a few hundred streets are compared
// with the collator, the rows are then sorted by integers.
QHash<QString, int> ranks(const std::vector<ObjectOrderKey> &rows, QString ObjectOrderKey::*field)
{
    QStringList texts;
    QHash<QString, int> rank;
    for (const ObjectOrderKey &r : rows)
        if (!rank.contains(r.*field)) {
            rank.insert(r.*field, 0);
            texts.push_back(r.*field);
        }
    const QCollator &collator = russianCollator();
    std::sort(texts.begin(), texts.end(), objectTextLess);
    for (int i = 0; i < texts.size(); ++i)
        rank[texts[i]] = i;
    // Texts that differ only in letter case tie, as the stored index treats them.
    for (int i = 1; i < texts.size(); ++i)
        if (collator.compare(texts[i - 1], texts[i]) == 0)
            rank[texts[i]] = rank[texts[i - 1]];
    return rank;
}

} // namespace

bool objectTextLess(const QString &a, const QString &b)
{
    const int c = russianCollator().compare(a, b);
    return c != 0 ? c < 0 : a < b;   // texts equal but for case still get one order
}

std::vector<int> objectListOrder(const std::vector<ObjectOrderKey> &rows)
{
    const QHash<QString, int> streetRank = ranks(rows, &ObjectOrderKey::street);
    const QHash<QString, int> houseRank = ranks(rows, &ObjectOrderKey::house);
    struct SortKey { int street, house, type, key, position; };
    std::vector<SortKey> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys[i] = {streetRank.value(rows[i].street), houseRank.value(rows[i].house), rows[i].type,
                   rows[i].key, int(i)};
    std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
        return std::tie(a.street, a.house, a.type, a.key, a.position)
             < std::tie(b.street, b.house, b.type, b.key, b.position);
    });
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].position;
    return order;
}

} // namespace ws
