#pragma once
// The archive processing window as the archive tests see it: the facts the opening
// handed over and the window's calls; and the report grid with its boxes as a table is
// read into it, kept in plain containers.
#include "workstation/archives/archiveformseam.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tests/printers.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

struct FakeArchiveForm : ws::ArchiveFormSeam {
    // The facts of the last dump shown.
    std::optional<ws::ArchiveWindowFacts> facts;
    QStringList calls;
    int batchResult = 0;
    // Runs while the window is shown (the operator's and the other programs' turn).
    std::function<void()> whileShown;
    // Called with the window's last state when it is destroyed.
    std::function<void(const FakeArchiveForm &)> onClose;

    FakeArchiveForm() = default;
    FakeArchiveForm(const FakeArchiveForm &) = default;
    ~FakeArchiveForm() override
    {
        if (onClose)
            onClose(*this);
    }

    void showDump(const ws::ArchiveWindowFacts &shown) override
    {
        calls << "showDump";
        facts = shown;
    }
    int RunBatchReports() override
    {
        calls << "RunBatchReports";
        return batchResult;
    }
    void showModal() override
    {
        calls << "showModal";
        if (whileShown)
            whileShown();
    }
    void prepareForAnotherDump() override { calls << "prepareForAnotherDump"; }
    void anotherDumpDone(bool loaded) override { calls << QString("anotherDumpDone %1").arg(loaded); }
};

struct FakeTableTarget : ws::ArchiveTableTarget {
    int columns = 37;
    int gridRows = 0;
    int loads = 0;   // the grid told its cells are all written
    QMap<Cell, QString> cells;
    QMap<Cell, archives::CellValue> values;   // the decoder's, when handed over
    QMap<ws::TableBox, QStringList> boxes;
    QMap<ws::TableBox, int> boxIndex;

    int gridColumnCount() const override { return columns; }
    void setGridRowCount(int rows) override
    {
        gridRows = rows;
        for (auto it = cells.begin(); it != cells.end();)
            it = it.key().row >= rows ? cells.erase(it) : std::next(it);
    }
    void setGridCell(Cell at, const QString &t) override
    {
        cells[at] = t;
        values.remove(at);
    }
    void setGridValue(Cell at, const archives::CellValue &v) override { values[at] = v; }
    int boxCount(ws::TableBox box) const override { return int(boxes.value(box).size()); }
    QString boxText(ws::TableBox box) const override { return boxes.value(box).value(boxIndex.value(box, -1)); }
    void clearBox(ws::TableBox box) override
    {
        boxes[box].clear();
        boxIndex[box] = -1;
    }
    void addBoxItem(ws::TableBox box, const QString &item) override { boxes[box] << item; }
    void insertBoxItem(ws::TableBox box, int at, const QString &item) override { boxes[box].insert(at, item); }
    QString boxItem(ws::TableBox box, int at) const override { return boxes.value(box).value(at); }
    void setBoxIndex(ws::TableBox box, int at) override { boxIndex[box] = at; }
    void gridLoaded() override { ++loads; }

    QString cell(Cell at) const { return cells.value(at); }
};
