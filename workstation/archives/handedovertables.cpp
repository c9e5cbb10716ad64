#include "workstation/archives/handedovertables.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace archives {

namespace {

struct Store {
    std::mutex lock;
    QHash<QString, std::shared_ptr<const TypedTableRows>> tables;
    std::vector<std::vector<CellValue>> spare;
};

Store &store()
{
    static Store s;
    return s;
}

} // namespace

void ForgetHandedOverTables()
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    for (const std::shared_ptr<const TypedTableRows> &rows : std::as_const(s.tables)) {
        // Only the store holds it (a reader copies the pointer under the same lock):
        // its room is free for the next decoding. The rows were made as no constant.
        if (rows.use_count() == 1 && rows->cells.capacity() != 0)
            s.spare.push_back(std::move(const_cast<TypedTableRows &>(*rows).cells));
    }
    s.tables.clear();
}

std::vector<CellValue> TakeSpareCells(size_t count)
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    auto best = s.spare.end();
    for (auto it = s.spare.begin(); it != s.spare.end(); ++it)
        if (it->capacity() >= count && (best == s.spare.end() || it->capacity() < best->capacity()))
            best = it;
    if (best == s.spare.end())
        return {};
    std::vector<CellValue> cells = std::move(*best);
    s.spare.erase(best);
    // Its cells are as the table before left them: the builder writes every cell it keeps.
    cells.resize(std::min(cells.size(), count));
    return cells;
}

void ReleaseSpareCells()
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.spare.clear();
}

void HandOverTable(std::shared_ptr<TypedTableRows> rows)
{
    if (!rows)
        return;
    const QFileInfo file(rows->path);
    if (!file.exists())
        return;
    rows->size = file.size();
    rows->modified = file.lastModified();
    // The key is copied before the pointer moves: the order in which a call's
    // arguments are made is not fixed.
    const QString path = rows->path;
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.tables.insert(path, std::move(rows));
}

std::shared_ptr<const TypedTableRows> HandedOverTable(const QString &path)
{
    std::shared_ptr<const TypedTableRows> rows;
    {
        Store &s = store();
        const std::lock_guard<std::mutex> guard(s.lock);
        rows = s.tables.value(path);
    }
    if (!rows)
        return rows;
    // Another decoding or program may have written the file since.
    const QFileInfo file(path);
    if (!file.exists() || file.size() != rows->size || file.lastModified() != rows->modified)
        return nullptr;
    return rows;
}

} // namespace archives
