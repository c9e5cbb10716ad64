#pragma once
// The reference workbook's template: a .xlsx whose first sheet holds placeholder texts.
// Opening reads that sheet's texts into an ExcelBook; saving writes a copy of the
// package in which only the changed cells (as inline strings), the hidden rows and
// the sheet's name differ, so the template's styles, widths and borders stay.
#include "platform/ziparchive.h"
#include "workstation/reports/exportworkbook.h"

#include <QList>
#include <QString>

namespace reports {

class ReferenceTemplate {
public:
    // False with `error` set when the file is not a workbook we can read.
    bool open(const QString &path, QString *error = nullptr);
    // The first sheet's texts (sheet 1 of a one-sheet book), to be filled.
    ExcelBook &book() { return book_; }
    // Writes the filled copy under a temporary name and renames it over `path`.
    bool save(const QString &path, QString *error = nullptr) const;

private:
    QList<zip::Entry> entries_;
    QString sheetEntry_;       // e.g. "xl/worksheets/sheet1.xml"
    QString originalName_;
    ExcelSheetData original_;
    ExcelBook book_;
};

} // namespace reports
