#pragma once
// Until the archive processing window and the period dialog are built, the opening of
// an archive and the reading requests show these: TForm2 with the components the
// opening fills (named edits, radio buttons, static texts, row panels, Memo1, the
// report grid with its period boxes and gauge), and TForm18 with its two date fields.
// The report methods do the least: the chosen report kind and heat system pick the
// table, nothing is printed.
#include "workstation/archives/archiveformseam.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTableView;
class QWidget;
class ReportGridModel;

class TForm2 : public QDialog, public ws::ArchiveFormSeam {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    using QDialog::setVisible;

    void setCaption(const QString &caption) override;
    void setText(const QString &component, const QString &text) override;
    QString text(const QString &component) const override;
    void setVisible(const QString &component, bool visible) override;
    void setChecked(const QString &component, bool checked) override;
    void placeAtPanelEnd(const QString &component, const QString &panel) override;
    void setMemoLines(const QStringList &lines) override;
    void setReportIdentity(const QString &configFile, const QString &modelText, const QString &number) override;
    void clearChangeFlags() override;
    void setOpenScheme2okFlag(bool on) override { scheme2ok_ = on; }
    void showPreviewHotWaterButton(const QString &hint) override { previewHint_ = hint; }

    void ShowHeatSystems(bool keepSelection) override;
    void LoadConfig() override {}
    void SelectReportDataSet() override;
    int selectedHeatSystem() const override { return heatSystem_; }
    int tableIndex() const override { return tableIndex_; }
    void ReadConfig() override {}
    void ReadConfigSpr() override {}
    void GetBegEndInd() override {}
    void RadioButton1Click() override { SelectReportDataSet(); }
    int RunBatchReports() override { return 0; }
    void showModal() override;

    void setGridRowCount(int rows) override;
    void setGridCell(int column, int row, const QString &text) override;
    int comboCount(int box) const override;
    QString comboText(int box) const override;
    void clearCombo(int box) override;
    void addComboItem(int box, const QString &item) override;
    void insertComboItem(int box, int index, const QString &item) override;
    QString comboItem(int box, int index) const override;
    void setComboIndex(int box, int index) override;
    void setGauge(int minimum, int maximum, int position) override;
    void setGaugePosition(int position) override;
    void processPendingEvents() override;
    void gridLoaded() override;
    // The report grid's cell (column, row); empty beyond the grid.
    QString gridCell(int column, int row) const;
    int gridRowCount() const;

    QString reportConfigFile() const { return configFile_; }
    bool scheme2okFlag() const { return scheme2ok_; }
    QString previewHint() const { return previewHint_; }

private:
    QWidget *component(const QString &name) const;
    QComboBox *combo(int box) const;

    QHash<QString, QWidget *> components_;
    ReportGridModel *gridModel_ = nullptr;
    QTableView *grid_ = nullptr;
    QPlainTextEdit *memo_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QString configFile_, modelText_, number_;
    QString previewHint_;
    bool scheme2ok_ = false;
    int heatSystem_ = 0;
    int tableIndex_ = 0;
    QElapsedTimer sincePump_;
};

// The period window: read-only "с" (Edit1) and "по" (Edit2) filled by their calendar
// buttons, OK (Button1) and Cancel (Button2).
class TForm18 : public QDialog {
    Q_OBJECT
public:
    explicit TForm18(QWidget *parent = nullptr);
    QString fromText() const;
    QString toText() const;

private:
    QLineEdit *edit1_ = nullptr;
    QLineEdit *edit2_ = nullptr;
};
