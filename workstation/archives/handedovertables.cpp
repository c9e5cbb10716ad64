#include "workstation/archives/handedovertables.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace archives {

namespace {

// A table handed over: its rows, or what was noted of it until they are made.
struct HandedOver {
    std::shared_ptr<const TypedTableRows> rows;
    std::shared_ptr<NotedTable> noted;
};

struct Store {
    std::mutex lock;
    QHash<QString, HandedOver> tables;
    std::vector<std::vector<ShownNumber>> spareNotes;
};

Store &store()
{
    static Store s;
    return s;
}

bool asWritten(const QString &path, qint64 size, const QDateTime &modified)
{
    // Another decoding or program may have written the file since.
    const QFileInfo file(path);
    return file.exists() && file.size() == size && file.lastModified() == modified;
}

// The rows of a noted table from its file's bytes; null when they are not the ones written.
std::shared_ptr<const TypedTableRows> rowsOf(const NotedTable &table)
{
    QFile f(table.path);
    if (table.size < 0 || !f.open(QIODevice::ReadOnly))
        return nullptr;
    // Room past the bytes that the separators are looked for in pieces.
    std::vector<char> bytes(size_t(table.size) + TableText::kReadSlack, '\0');
    if (f.read(bytes.data(), table.size) != table.size || !f.atEnd())
        return nullptr;
    return BuildTypedRows(table, bytes.data(), size_t(table.size));
}

// The file at `path` as it is now, into `size` and `modified`; false when there is none.
bool stamp(const QString &path, qint64 &size, QDateTime &modified)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    size = file.size();
    modified = file.lastModified();
    return true;
}

void keep(const QString &path, HandedOver table)
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.tables.insert(path, std::move(table));
}

} // namespace

void ForgetHandedOverTables()
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    for (HandedOver &t : s.tables) {
        // Notes only the store holds: their room is free for the next decoding.
        if (t.noted && t.noted.use_count() == 1 && t.noted->notes.capacity() != 0)
            s.spareNotes.push_back(std::move(t.noted->notes));
    }
    s.tables.clear();
}

void HandOverTable(std::shared_ptr<TypedTableRows> rows)
{
    // The key is copied before the pointer moves: the order in which a call's
    // arguments are made is not fixed.
    if (rows && stamp(rows->path, rows->size, rows->modified)) {
        const QString path = rows->path;
        keep(path, HandedOver{std::move(rows), nullptr});
    }
}

void HandOverNotedTable(std::shared_ptr<NotedTable> table)
{
    if (table && stamp(table->path, table->size, table->modified)) {
        const QString path = table->path;
        keep(path, HandedOver{nullptr, std::move(table)});
    }
}

std::shared_ptr<const TypedTableRows> HandedOverTable(const QString &path)
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.tables.find(path);
    if (it == s.tables.end())
        return nullptr;
    HandedOver &t = it.value();
    if (t.rows)
        return asWritten(path, t.rows->size, t.rows->modified) ? t.rows : nullptr;
    if (!t.noted || !asWritten(path, t.noted->size, t.noted->modified))
        return nullptr;
    // Made once, when first asked for; the notes are no longer needed then.
    t.rows = rowsOf(*t.noted);
    if (t.rows)
        t.noted.reset();
    return t.rows;
}

std::vector<ShownNumber> TakeSpareNotes(size_t count)
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    auto best = s.spareNotes.end();
    for (auto it = s.spareNotes.begin(); it != s.spareNotes.end(); ++it)
        if (it->capacity() >= count && (best == s.spareNotes.end() || it->capacity() < best->capacity()))
            best = it;
    if (best == s.spareNotes.end())
        return {};
    std::vector<ShownNumber> notes = std::move(*best);
    s.spareNotes.erase(best);
    return notes;
}

void ReleaseSpareNotes()
{
    Store &s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.spareNotes.clear();
}

} // namespace archives
