#include "workstation/reports/exportworkbook.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <xlsxwriter.h>

namespace reports {

ExcelBook::ExcelBook(int sheets)
{
    for (int n = 1; n <= std::max(1, sheets); ++n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(n), {}, {}});
}

ExcelSheetData &ExcelBook::sheet(int n)
{
    while (int(sheets_.size()) < n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(sheets_.size() + 1), {}, {}});
    return sheets_[size_t(n - 1)];
}

void ExcelBook::toExcelCell(int column, int row, const QString &text)
{
    if (column < 1 || row < 1)
        return;
    QMap<QPair<int, int>, QString> &cells = current().Cells;
    if (text.isEmpty())
        cells.remove({row, column});
    else
        cells[{row, column}] = text;
}

QString ExcelBook::fromExcelCell(int column, int row) const
{
    return sheets_[size_t(current_ - 1)].Cells.value({row, column});
}

void ExcelBook::hideExcelRows(int first, int last)
{
    for (int r = first; r <= last; ++r)
        current().HiddenRows.insert(r);
}

bool ExcelBook::saveXlsx(const QString &path, QString *error) const
{
    const QString temporary = partialPath(path);
    lxw_workbook *book = workbook_new(QFile::encodeName(temporary).constData());
    bool ok = book != nullptr;
    QSet<QString> used;
    for (size_t i = 0; ok && i < sheets_.size(); ++i) {
        QString name = workbookSheetName(sheets_[i].Name);
        if (name.isEmpty() || used.contains(name.toLower()))
            name = QStringLiteral("Лист%1").arg(i + 1);
        used.insert(name.toLower());
        lxw_worksheet *ws = workbook_add_worksheet(book, name.toUtf8().constData());
        ok = ws != nullptr;
        for (auto it = sheets_[i].Cells.begin(); ok && it != sheets_[i].Cells.end(); ++it)
            ok = worksheet_write_string(ws, lxw_row_t(it.key().first - 1), lxw_col_t(it.key().second - 1),
                                        it.value().toUtf8().constData(), nullptr)
                 == LXW_NO_ERROR;
        lxw_row_col_options hidden{};
        hidden.hidden = 1;
        for (int r : sheets_[i].HiddenRows)
            if (ok && r >= 1)
                ok = worksheet_set_row_opt(ws, lxw_row_t(r - 1), 0, nullptr, &hidden) == LXW_NO_ERROR;
    }
    if (book)
        ok = workbook_close(book) == LXW_NO_ERROR && ok;
    ok = ok && commitPartial(temporary, path);
    if (!ok) {
        QFile::remove(temporary);
        if (error)
            *error = QStringLiteral("Не удалось записать книгу:\n") + path;
    }
    return ok;
}

QString workbookSheetName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    return out.left(31);
}

QString partialPath(const QString &path)
{
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
}

bool commitPartial(const QString &partial, const QString &path)
{
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(partial);
    return false;
}

QString withOfficeExtension(const QString &name, const QString &extension)
{
    return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

} // namespace reports
