#include "workstation/archives/archivetablefile.h"

#include "platform/codepage.h"
#include "workstation/archives/handedovertables.h"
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
    for (const QString &name : tables.ArchiveColumnNames)
        out += name + QLatin1Char(';');
    out += QStringLiteral("Tu;Te;Tdt;Tgd;Tgu;Tpt;Утечка;Подмес;Утечка;Подмес;Qрассчит.;M2;M2;\n");
    return out;
}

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
    text_.clear();
    text_.setDeferring(rowsMostlyDropped_);
    text_.setNoting(false);
    noted_.reset();
    finished_.reset();
    written_ = 0;
    // Room for a block and the row that fills it, grown once.
    if (!rowsMostlyDropped_)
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

void ArchiveTableWriter::noteCells(const QString &path)
{
    noted_ = std::make_shared<NotedTable>();
    noted_->path = path;
    text_.setNoting(true);
}

std::shared_ptr<NotedTable> ArchiveTableWriter::takeNotedTable()
{
    return std::move(finished_);
}

void ArchiveTableWriter::expectRows(qint64 rows)
{
    if (!noted_)
        return;
    noted_->expectedRows = rows;
    // Some forty numbers a row: the room the decoding before left is taken again. The
    // text keeps its notes with their places in the file; a deferring one's go to the
    // table as each block is written.
    std::vector<ShownNumber> room = TakeSpareNotes(size_t(std::max<qint64>(rows, 0)) * 40);
    if (text_.deferring()) {
        room.clear();
        noted_->notes = std::move(room);
    } else if (room.capacity() > 0 && text_.noteCount() == 0) {
        text_.adoptNotes(std::move(room));
    }
}

void ArchiveTableWriter::keepNotes(const TableText &text)
{
    std::vector<ShownNumber> &kept = noted_->notes;
    const size_t from = kept.size();
    kept.insert(kept.end(), text.notesBegin(), text.notesBegin() + text.noteCount());
    // Their places in the file.
    for (size_t i = from; i < kept.size(); ++i)
        kept[i].at += uint32_t(written_);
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
    if (text_.deferring()) {
        // Rows mostly dropped: a few small writes, whatever their length.
        TableText expanded;
        expanded.setNoting(text_.noting());
        ExpandNumbers(text_, expanded);
        if (noted_)
            keepNotes(expanded);
        writeText(expanded.data(), expanded.size());
        written_ += qint64(expanded.size());
        text_.clear();
        return;
    }
    const size_t whole = all ? text_.size() : text_.size() / kFlushAt * kFlushAt;
    writeText(text_.data(), whole);
    written_ += qint64(whole);
    text_.dropFront(whole);   // after a failure nothing more is written
}

bool ArchiveTableWriter::finish()
{
    if (!file_.isOpen())
        return !failed_;
    flushBuffer(true);
    if (!failed_ && !file_.commit()) {
        failed_ = true;
        error_ = file_.errorText();
    }
    file_.discard();   // a table that failed leaves nothing under its name
    if (noted_ && !text_.deferring())
        noted_->notes = text_.takeNotes();
    if (noted_ && !failed_)
        finished_ = std::move(noted_);
    noted_.reset();
    return !failed_;
}

QString CannotWriteTableText(const QString &path, const QString &reason)
{
    if (reason.isEmpty())
        return QStringLiteral("Не удалось записать файл таблицы %1.").arg(path);
    return QStringLiteral("Не удалось записать файл таблицы %1: %2.").arg(path, reason);
}

} // namespace archives
