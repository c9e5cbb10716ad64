#include "workstation/archives/handedovertables.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace archives {

namespace {

struct Store {
    std::mutex lock;
    QHash<QString, std::shared_ptr<const TypedTableRows>> tables;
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
    s.tables.clear();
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
