#pragma once
// A built statement as plain data: the report page (A4, margins in millimetres), the
// page header with the meter passport (QRLabel2..QRLabel45 and the date pair), the page
// footer (page number and the firmware and product pairs), and the pages (one band a
// page) with their labels in creation order, which is the reading order of each page.
// Positions and sizes are pixels at 96 per inch relative to their band; an auto-sized
// label's width is already measured. The painter draws it, the exports walk it.
#include <QString>
#include <array>
#include <vector>

namespace reports {

enum class LabelAlignment { Left, Center, Right };

struct LabelFrame {
    bool DrawLeft = false;
    bool DrawTop = false;
    bool DrawRight = false;
    bool DrawBottom = false;
    unsigned Color = 0x808080;       // RGB, grey
    bool any() const { return DrawLeft || DrawTop || DrawRight || DrawBottom; }
};

struct LabelFont {
    QString Name = QStringLiteral("Arial");
    int Size = 8;                    // points
    bool Bold = false;
    bool Underline = false;
    unsigned Color = 0x000000;       // RGB
};

struct StatementLabel {
    QString Name;                    // design-time labels only ("QRLabel2", "qrlbDateName"...)
    QString Caption;                 // exactly the printed text
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool AutoSize = false;
    LabelAlignment Alignment = LabelAlignment::Left;
    bool AlignToBand = false;        // centred on its band's width (titles)
    bool WordWrap = true;
    bool Transparent = false;
    bool DateOrTime = false;         // a table's date or time cell: exports keep it as text
    bool BesideTable = false;        // a legend right of a table: a flowing document puts it below
    double CaptionWidth = -1;        // the caption on one line in its font; -1 not measured
    double FontScale = 1;            // below 1: drawn smaller to fit its cell
    LabelFrame Frame;
    LabelFont Font;
    int Band = -1;                   // page index of a run-time label; -1 page header or footer
};

struct StatementBand {
    int Width = 0;
    int Height = 0;
    bool ForceNewPage = false;
};

// The report page in millimetres.
struct StatementPage {
    double Width = 210;
    double Length = 297;
    double LeftMargin = 10;
    double TopMargin = 10;
    double RightMargin = 10;
    double BottomMargin = 5;
};

class StatementDocument {
public:
    static constexpr int PixelsPerInch = 96;
    static constexpr int kPassportRows = 22;             // QRLabel2 .. QRLabel45

    StatementDocument();

    StatementPage Page;
    // Printable width W and height P in pixels (truncated): 718 and 1065 for A4.
    int printableWidth() const;
    int printableHeight() const;

    // ---- design-time bands and labels ----
    StatementBand PageHeaderBand1;                       // passport; height set by FillPassport
    StatementBand DetailBand1;                           // height 0
    StatementBand QRBand1;                               // page footer, 718 x 19
    std::array<StatementLabel, 2 * kPassportRows> PassportLabels;   // QRLabel2 + i
    StatementLabel qrlbDateName, qrlbDateValue;          // page header, top right
    StatementLabel QRSysData1;                           // "Стр." + page number, right-aligned
    StatementLabel qrlbVeltranoName, qrlbVeltranoValue, qrlbVersionPoName, qrlbVersionPoValue;

    // The design-time label of that name ("QRLabel7", "qrlbDateName"...), null when none.
    StatementLabel *component(const QString &name);
    const StatementLabel *component(const QString &name) const;
    StatementLabel &passportCaption(int row) { return PassportLabels[size_t(2 * row - 2)]; }   // row 1..22
    StatementLabel &passportValue(int row) { return PassportLabels[size_t(2 * row - 1)]; }
    const StatementLabel &passportCaption(int row) const { return PassportLabels[size_t(2 * row - 2)]; }
    const StatementLabel &passportValue(int row) const { return PassportLabels[size_t(2 * row - 1)]; }
    // Page-header labels in drawing order (passport pairs, then the date pair) and the
    // page-footer labels.
    std::vector<const StatementLabel *> headerLabels() const;
    std::vector<const StatementLabel *> footerLabels() const;

    // ---- run-time pages and labels ----
    std::vector<StatementBand> BandSlots;                // one a page
    std::vector<StatementLabel> LabelSlots;              // creation order
    int BandCount() const { return int(BandSlots.size()); }
    int LabelCount() const { return int(LabelSlots.size()); }
    int ColumnWidth = 0;                                 // one table column, pixels

    // A new page (band of the printable width); its index.
    int AddSubDetailBand(bool forceNewPage);
    // Appends a label on the last page; a reference valid until the next append.
    StatementLabel &addLabel(const StatementLabel &label);
    // Labels of one page in creation order (indices into LabelSlots).
    std::vector<int> labelsOfPage(int band) const;
    // Every run-time label and band dropped (both counts 0).
    void releasePages();

    // FindLabelPair(n): the passport pair of header row n (1..22). False, with both
    // null, for a row without labels.
    bool FindLabelPair(int n);
    const StatementLabel *CaptionLabel() const { return pairRow_ > 0 ? &passportCaption(pairRow_) : nullptr; }
    const StatementLabel *ValueLabel() const { return pairRow_ > 0 ? &passportValue(pairRow_) : nullptr; }

private:
    int pairRow_ = 0;      // the row FindLabelPair selected, 0 none
};

} // namespace reports
