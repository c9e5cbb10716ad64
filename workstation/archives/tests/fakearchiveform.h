#pragma once
// The archive processing window as the archive tests see it: named texts, the report
// grid, the boxes and the gauge kept in plain containers, and the calls of the
// window's own methods recorded in order.
#include "workstation/archives/archiveformseam.h"
#include "workstation/archives/tests/printers.h"

#include <QMap>
#include <functional>
#include <QSet>
#include <QStringList>

struct FakeArchiveForm : ws::ArchiveFormSeam {
    QString caption;
    QMap<QString, QString> texts;
    QSet<QString> hidden;
    QSet<QString> checked;
    QStringList memo;
    QStringList calls;
    QString configFile, modelText, number;
    bool scheme2ok = false;
    QString previewHint;
    int index = 0;            // ArchiveTableIndex chosen
    int heatSystem = 0;
    int columns = 37;
    int gridRows = 0;
    QMap<Cell, QString> cells;
    QMap<int, QStringList> combos;
    QMap<int, int> comboIndex;
    int gaugeMin = -1, gaugeMax = -1, gaugePos = -1, pumps = 0;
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

    void setCaption(const QString &c) override { caption = c; }
    void setText(const QString &name, const QString &t) override { texts[name] = t; }
    QString text(const QString &name) const override { return texts.value(name); }
    void setVisible(const QString &name, bool on) override
    {
        if (on)
            hidden.remove(name);
        else
            hidden.insert(name);
    }
    void setChecked(const QString &name, bool on) override
    {
        if (on)
            checked.insert(name);
        else
            checked.remove(name);
    }
    void placeAtPanelEnd(const QString &name, const QString &panel) override { calls << "place " + name + " " + panel; }
    void setMemoLines(const QStringList &lines) override { memo = lines; }
    void setReportIdentity(const QString &file, const QString &model, const QString &n) override
    {
        configFile = file;
        modelText = model;
        number = n;
    }
    void clearChangeFlags() override { calls << "clearChangeFlags"; }
    void setOpenScheme2okFlag(bool on) override { scheme2ok = on; }
    void showPreviewHotWaterButton(const QString &hint) override { previewHint = hint; }
    void ShowHeatSystems(bool keep) override { calls << QString("ShowHeatSystems %1").arg(keep); }
    void LoadConfig() override { calls << "LoadConfig"; }
    void SelectReportDataSet() override { calls << "SelectReportDataSet"; }
    int selectedHeatSystem() const override { return heatSystem; }
    int tableIndex() const override { return index; }
    void ReadConfig() override { calls << "ReadConfig"; }
    void ReadConfigSpr() override { calls << "ReadConfigSpr"; }
    void GetBegEndInd() override { calls << "GetBegEndInd"; }
    void loadReportKind() override { calls << "loadReportKind"; }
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

    int gridColumnCount() const override { return columns; }
    void setGridRowCount(int rows) override
    {
        gridRows = rows;
        for (auto it = cells.begin(); it != cells.end();)
            it = it.key().row >= rows ? cells.erase(it) : std::next(it);
    }
    void setGridCell(Cell at, const QString &t) override { cells[at] = t; }
    int comboCount(int box) const override { return int(combos.value(box).size()); }
    QString comboText(int box) const override { return combos.value(box).value(comboIndex.value(box, -1)); }
    void clearCombo(int box) override
    {
        combos[box].clear();
        comboIndex[box] = -1;
    }
    void addComboItem(int box, const QString &item) override { combos[box] << item; }
    void insertComboItem(int box, int at, const QString &item) override { combos[box].insert(at, item); }
    QString comboItem(int box, int at) const override { return combos.value(box).value(at); }
    void setComboIndex(int box, int at) override { comboIndex[box] = at; }
    void setGauge(int mn, int mx, int pos) override
    {
        gaugeMin = mn;
        gaugeMax = mx;
        gaugePos = pos;
    }
    void setGaugePosition(int pos) override { gaugePos = pos; }
    void processPendingEvents() override { ++pumps; }

    QString cell(Cell at) const { return cells.value(at); }
};
