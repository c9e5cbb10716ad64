/*
 * Names a meter's decoded tables, composes their header and column lines, and streams each table
 * through a memory buffer into a replacing file. A writer is opened, given its header text,
 * optionally switched to typed rows, then fed rows closed by endRow and ended by finish. The first
 * failure is latched: later blocks leave the buffer unwritten and finish returns false.
 */
#include "workstation/archives/archivetablefile.h"

#include "platform/codepage.h"
#include "workstation/core/globaltables.h"

namespace archives {

QString ArchiveTableFolder(const QString &outDir, const QString &prefix, const QString &serial)
{
    QString dir = outDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + prefix + serial;
}

QString ArchiveTableFileName(const QString &prefix, const QString &serial, int index,
                             const ws::GlobalTables &tables)
{
    QString base = prefix + serial;
    // The two special indexes must be tested before the arithmetic: 33 would otherwise give "2"
    // and the events name. A record index such as 17 gives 17 % 8 + 1 = 2 and 17 / 8 = 2, so "2"
    // and the name of kind 2.
    if (index == ConfigTableIndex)
        base += tables.ArchiveKindNames[ConfigKind];
    else if (index == EventsTableIndex)
        base += tables.ArchiveKindNames[EventsKind];
    else
        base += QString::number(index % 8 + 1) + tables.ArchiveKindNames[index / 8];
    return base + QStringLiteral(".txt");
}

QString HeaderTextFrom(const std::array<uint8_t, 256> &header, int from, int maxLength)
{
    QByteArray bytes;
    // Bytes are unsigned, so Cyrillic codes above 0x7F do not count as control bytes. A start at
    // or past the header's end gives an empty text.
    for (int i = from; i < int(header.size()) && i < from + maxLength; ++i) {
        if (header[i] < 0x20 || header[i] == 0x7F)
            break;
        bytes.append(char(header[i]));
    }
    return codepage::fromCp1251(bytes);
}

QString TableHeaderBlock(const TableHeaderFacts &f)
{
    QString out;
    out += QStringLiteral("* Счетчик: ") + f.serial + QStringLiteral(" # ") + f.address + QLatin1Char('\n');
    out += QStringLiteral("* Архив: ") + f.archiveText + QLatin1Char('\n');
    out += QStringLiteral("* Модель: ") + f.modelText + QStringLiteral(" # ")
        + QString::number(f.F_Seven ? 1 : 0) + QLatin1Char('\n');
    out += QStringLiteral("* Версия ПО: ") + f.versionText + QStringLiteral(" # ") + f.programVersionText
        + QLatin1Char('\n');
    out += QStringLiteral("* Схема: ") + f.schemeText + QStringLiteral(" # ") + QString::number(f.schemeCode)
        + QLatin1Char('\n');
    out += QStringLiteral("* Дата чтения: ") + f.readingTimeText + QLatin1Char('\n');
    out += QLatin1Char('\n');
    return out;
}

QString EventsColumnLine()
{
    return QStringLiteral("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;\n");
}

QString RecordColumnLine(const ws::GlobalTables &tables)
{
    QString out;
    // Each name brings its own trailing semicolon, so the thirteen fixed columns follow without a
    // separator.
    for (const QString &name : tables.ArchiveColumnNames)
        out += name + QLatin1Char(';');
    out += QStringLiteral("Tu;Te;Tdt;Tgd;Tgu;Tpt;Утечка;Подмес;Утечка;Подмес;Qрассчит.;M2;M2;\n");
    return out;
}

// A table still open is completed and committed here, but its outcome reaches nobody; call finish
// to learn it. Exceptions are swallowed because one leaving a destructor ends the program.
ArchiveTableWriter::~ArchiveTableWriter()
{
    if (!file_.isOpen())
        return;
    try {
        finish();
    } catch (...) {
        // A table given up while a failure unwinds: what it held is lost either way.
    }
}

bool ArchiveTableWriter::open(const QString &path)
{
    // Everything from the previous table is reset, so one writer can serve several tables in turn
    // and the new header is not mixed with old typed rows.
    text_.clear();
    rows_ = nullptr;
    rowWriter_.reset();
    rowsWritten_ = 0;
    // Room for a block and the row that fills it, grown once.
    text_.reserve(2 * kFlushAt);
    error_.clear();
    failed_ = false;
    // Written beside and put in place when whole; the writer keeps its own large buffer.
    file_.setTargetPath(path);
    if (!file_.open()) {
        failed_ = true;
        error_ = file_.errorText();
        return false;
    }
    return true;
}

// Rows already in the table are taken as written: with 10 present, index 10 is the first one
// output. Only a pointer is kept, so the table must outlive its use here, up to finish.
void ArchiveTableWriter::typeRows(TypedTable &rows)
{
    rows_ = &rows;
    rowWriter_ = std::make_unique<TypedRowWriter>(rows);
    rowsWritten_ = rows.rowCount();
}

void ArchiveTableWriter::writeTypedRows()
{
    // The position is a member, so each call resumes after the last row written, and a call with
    // nothing new does nothing.
    for (const int count = rows_->rowCount(); rowsWritten_ < count; ++rowsWritten_)
        rowWriter_->write(text_, rowsWritten_);
}

void ArchiveTableWriter::write(const QString &text)
{
    text_.putText(text);
    endRow();
}

void ArchiveTableWriter::writeBytes(const QByteArray &bytes)
{
    text_.put(bytes);
    endRow();
}

void ArchiveTableWriter::writeText(const char *bytes, size_t size)
{
    if (!failed_ && size != 0 && !file_.write(bytes, qint64(size))) {
        failed_ = true;
        error_ = file_.errorText();
    }
}

void ArchiveTableWriter::flushBuffer(bool all)
{
    // Integer division keeps the file offset on a block boundary: of 600000 buffered bytes, 524288
    // go out and 75712 stay for the next flush.
    const size_t whole = all ? text_.size() : text_.size() / kFlushAt * kFlushAt;
    writeText(text_.data(), whole);
    text_.dropFront(whole);   // after a failure nothing more is written
}

bool ArchiveTableWriter::finish()
{
    // A repeated call just returns the recorded outcome, and so does a call after a failed open,
    // which gives false.
    if (!file_.isOpen())
        return !failed_;
    // Pending typed rows must be formatted before the flush, or the last ones would miss the file.
    if (rows_)
        writeTypedRows();
    flushBuffer(true);
    if (!failed_ && !file_.commit()) {
        failed_ = true;
        error_ = file_.errorText();
    }
    file_.discard();   // a table that failed leaves nothing under its name
    rows_ = nullptr;
    rowWriter_.reset();
    return !failed_;
}

QString CannotWriteTableText(const QString &path, const QString &reason)
{
    if (reason.isEmpty())
        return QStringLiteral("Не удалось записать файл таблицы %1.").arg(path);
    return QStringLiteral("Не удалось записать файл таблицы %1: %2.").arg(path, reason);
}

} // namespace archives
