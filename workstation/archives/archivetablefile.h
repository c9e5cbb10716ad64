#pragma once
// The text tables a dump is decoded into: their index, folder and file names, the
// header block and column lines, and a buffered writer in code page 1251 that tells
// when the file could not be written.
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/typedrows.h"

#include "platform/replacingfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace ws {
struct GlobalTables;
}

namespace archives {

// ArchiveTableIndex: kind * 8 + heat system for the record tables, then these two.
constexpr int EventsTableIndex = 32;
constexpr int ConfigTableIndex = 33;
constexpr int ArchiveKinds = 4;          // hourly, daily, monthly, yearly
constexpr int HeatSystems = 4;
constexpr int EventsKind = 4;            // ArchiveKindNames entries of the two other tables
constexpr int ConfigKind = 5;

constexpr int recordTableIndex(int kind, int system) { return kind * 8 + system; }

// "/"-joined folder of a meter's tables below `outDir`: prefix and serial.
QString ArchiveTableFolder(const QString &outDir, const QString &prefix, const QString &serial);
// File name of the table: prefix, serial, then "Конфигурация", "События" or the heat
// system's number and the kind's name, and ".txt".
QString ArchiveTableFileName(const QString &prefix, const QString &serial, int index,
                             const ws::GlobalTables &tables);

// Text of header bytes from `from` up to the first control byte (a zero, or a line
// feed that would shift the lines the readers count), code page 1251.
QString HeaderTextFrom(const std::array<uint8_t, 256> &header, int from, int maxLength = 256);

// What lines 0..5 of a table show.
struct TableHeaderFacts {
    QString serial;
    QString address;           // FindMeterAddress, may be empty
    QString archiveText;       // line 1
    QString modelText;         // line 2, before " # "
    bool F_Seven = false;
    QString versionText;       // DumpVersionText
    QString programVersionText;
    QString schemeText;
    int8_t schemeCode = 0;
    QString readingTimeText;
};

// Lines 0..6 (the header block and its empty line), each ended by "\n".
QString TableHeaderBlock(const TableHeaderFacts &facts);
QString EventsColumnLine();
QString RecordColumnLine(const ws::GlobalTables &tables);

// Writes one table: text pieces go into a buffer in code page 1251 and to the file
// in large blocks. A text table's rows are written straight into text(), each closed
// by endRow(); a record table's rows are typed first (rows()) and each formatted by
// the table's one writer when endRow() closes it. The first failure is kept; finish()
// reports it.
class ArchiveTableWriter {
public:
    ArchiveTableWriter() = default;
    ~ArchiveTableWriter();
    ArchiveTableWriter(const ArchiveTableWriter &) = delete;
    ArchiveTableWriter &operator=(const ArchiveTableWriter &) = delete;

    // Starts the file anew; finish() puts it in place of an existing one.
    bool open(const QString &path);
    bool isOpen() const { return file_.isOpen(); }
    void write(const QString &text);
    void writeBytes(const QByteArray &cp1251);
    TableText &text() { return text_; }
    // From now on the table's rows are typed rows of `rows` (the table's header block
    // written before): each row appended to it is written by endRow().
    void typeRows(TypedTable &rows);
    TypedTable &rows() { return *rows_; }
    // A new typed row at the end of the table's rows, written at the next endRow()
    // (or dropped before it: TypedTable::dropLastRow).
    TypedCell *newRow() { return rows_->appendRow(); }
    // Ends what was written into text(), and writes the typed rows not yet written; the
    // buffer goes to the file when full.
    void endRow()
    {
        if (rows_)
            writeTypedRows();
        if (text_.size() >= kFlushAt)
            flushBuffer();
    }
    // Writes what is buffered and closes the file; false when anything failed.
    bool finish();
    QString path() const { return file_.targetPath(); }
    QString errorString() const { return error_; }

private:
    // The file is written in whole blocks of this size at offsets that are multiples
    // of it: the system then takes the bytes in large pages, a few calls per table.
    static constexpr size_t kFlushAt = 1 << 18;
    // Writes the buffer to the file: the whole blocks of it, or everything when `all`.
    void flushBuffer(bool all = false);
    void writeText(const char *bytes, size_t size);
    void writeTypedRows();

    platform::ReplacingFile file_;
    TableText text_;
    QString error_;
    bool failed_ = false;
    TypedTable *rows_ = nullptr;
    std::unique_ptr<TypedRowWriter> rowWriter_;
    int rowsWritten_ = 0;
};

// The message a table that cannot be written ends the decoding with.
QString CannotWriteTableText(const QString &path, const QString &reason = QString());

} // namespace archives
