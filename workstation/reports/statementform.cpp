// The statement form's shared parts: the passport, the header-only statement, the
// hot-water "t<min" operations, the nominal-diameter look-up and the label recipes.
#include "workstation/reports/statementform.h"

#include "workstation/reports/statementbuilder.h"

#include "platform/numformat.h"
#include "workstation/reports/tablevalues.h"
#include "workstation/core/dhwtemperaturebands.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementtextfit.h"

#include <cmath>
#include <limits>

namespace reports {

namespace {

// One range per diameter; both ends are kept as float so that the look-up can compare them
// directly with the floats it is given.
struct DiameterRow {
    quint16 du;
    float gmin, gmax;
};
// In each row gmax is 1000 times gmin. The F suffix matters: the entries have to be the same
// single-precision values as the arguments, or the equality test in NominalDiameterFor would not
// match.
constexpr DiameterRow kNominalDiameters[] = {
    {15, 0.006F, 6},   {20, 0.011F, 11}, {25, 0.016F, 16},  {32, 0.025F, 25},    {40, 0.04F, 40},   {50, 0.06F, 60},
    {65, 0.1F, 100},   {80, 0.16F, 160}, {100, 0.25F, 250}, {150, 0.6F, 600},    {200, 1, 1000},    {300, 2.5F, 2500},
};

const char *const kSpecialCaptions[6] = {"Дата:", "Версия ПО:", "Вельтрано:", "G1min (м3/ч):", "G2min (м3/ч):",
                                         "G3min (м3/ч):"};
// These values index both kSpecialCaptions and PassportSpecialRows, so their order must follow the
// caption array.
enum { kDateRow = 0, kFirmwareRow = 1, kProductRow = 2 };

QString fixed4(float v)
{
    return numfmt::floatToStrF(v, numfmt::FloatFormat::Fixed, 4, 3);
}

// The row's t1 as a number; false where the row has none (a damaged record's row).
bool temperatureOf(const CellValue &v, double &t1)
{
    // t1 is written even when the result is false, so callers must test the result before using
    // it.
    t1 = v.amount;
    return v.isNumber();
}

// The row's flow-channel captions of channel k (1..3).
QString gMinCaption(int k) { return QStringLiteral("G%1min (м3/ч):").arg(k); }
QString gMaxCaption(int k) { return QStringLiteral("G%1max (м3/ч):").arg(k); }

} // namespace

int NominalDiameterFor(float gmin, float gmax)
{
    if (!IsUsableFloat(gmin) || !IsUsableFloat(gmax))
        return 0;
    // Both ends must match exactly; there is no nearest match. {0.016, 16} gives 25, while {0.016,
    // 20} gives 0.
    for (const DiameterRow &r : kNominalDiameters)
        if (r.gmin == gmin && r.gmax == gmax)
            return r.du;
    return 0;
}

bool IsUsableFloat(float value)
{
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

void measureLabel(StatementLabel &label)
{
    // A label without AutoSize keeps its size and its CaptionWidth. Width is rounded up so the
    // caption is not cut: 40.2 becomes 41. The unrounded CaptionWidth is kept for the painter,
    // which aligns the text by it.
    if (label.AutoSize) {
        label.CaptionWidth = laidOutWidth(label.Font, label.Caption);
        label.Width = int(std::ceil(label.CaptionWidth));
        label.Height = int(std::ceil(fontMeasures(label.Font).height));
    }
}

StatementForm::StatementForm()
{
    // The member initializer would leave zeros, and 0 is a valid row index; -1 has to be put in to
    // mean "no such row".
    PassportSpecialRows.fill(-1);
}

// ---- label recipes ----

StatementLabel &StatementForm::tableCell(const ReportWorkspace &w, int height, int width, int left, int top,
                                         const LabelFrame &edges, const QString &caption, bool bold)
{
    StatementLabel l;
    l.Font.Bold = bold;
    l.Alignment = LabelAlignment::Center;
    l.Font.Name = w.state().settings.form.OtchetFont;
    l.Font.Size = w.state().settings.form.OtchetSize;
    l.Height = height;
    l.Width = width;
    l.Left = left;
    l.Top = top;
    l.Frame = edges;
    // The left edge is drawn whatever the caller passed in edges. Where it falls on the
    // neighbour's right edge in the same colour, the painter joins the two into one line.
    l.Frame.DrawLeft = true;
    l.Transparent = true;
    l.Caption = caption;
    // The fit comes after the font, the box size and the caption are set, since it works on the
    // finished label.
    fitCellCaption(l);
    return doc.addLabel(l);
}

StatementLabel &StatementForm::textLine(const ReportWorkspace &w, int left, int top, const QString &caption)
{
    StatementLabel l;
    l.AutoSize = true;
    l.Font.Name = w.state().settings.form.OtchetFont;
    l.Font.Size = w.state().settings.form.OtchetSize;
    l.Left = left;
    l.Top = top;
    l.Caption = caption;
    measureLabel(l);
    return doc.addLabel(l);
}

StatementLabel &StatementForm::title(const ReportWorkspace &w, int top, const QString &caption)
{
    StatementLabel l;
    l.AutoSize = true;
    l.AlignToBand = true;
    l.Alignment = LabelAlignment::Center;
    l.Font.Name = w.state().settings.form.OtchetFont;
    l.Font.Size = w.state().settings.form.OtchetSize;
    l.Font.Bold = true;
    l.Top = top;
    l.Caption = caption;
    measureLabel(l);
    // Centres on the current page's band, or on the printable width before any page exists: a band
    // of 700 and a title of 201 give Left 249. With AlignToBand set, the painter works out the
    // left again from the band it draws in.
    const int band = doc.BandCount() > 0 ? doc.BandSlots.back().Width : doc.printableWidth();
    l.Left = (band - l.Width) / 2;
    return doc.addLabel(l);
}

// ---- passport ----

void StatementForm::FillPassport(ReportWorkspace &w, int mode)
{
    const ws::FormSection &form = w.state().settings.form;
    const int h = form.OtchetHeight;
    const int s = w.selectedHeatSystem();
    const ReportGrid &header = w.grid(GridId::Header);
    // Grid row 0 is not a passport row, hence the -1. Rows beyond kPassportRows are left out.
    const int rows = std::min(header.rowCount() - 1, int(StatementDocument::kPassportRows));
    const ReportDumpFacts facts = w.dumpFacts();
    // Only mode 2 fills these indices. Clearing them here keeps a mode 0 passport from picking up
    // the date and footer rows of an earlier mode 2 one.
    PassportSpecialRows.fill(-1);
    // Flow channel data exist for heat systems 1..4; higher ones keep the grid's texts.
    auto kindOf = [&](int k) { return s >= 0 && s < 4 ? facts.flowChannelKinds[size_t(s)][size_t(k - 1)] : -1; };
    // There is no range check on s here: call it only after kindOf(k) has returned 0, which proves
    // that s is within 0..3.
    auto scaleOf = [&](int k) { return facts.flowChannelScales[size_t(s)][size_t(k - 1)]; };

    for (int r = 1; r <= rows; ++r) {
        PassportRow &e = PassportRows[size_t(r - 1)];
        int flag = 0;
        numfmt::parseInt(header.cell(Cell{r, settingcolumn::Flag}), flag);
        e.shown = flag != 0 ? 1 : 0;
        e.caption = header.cell(Cell{r, settingcolumn::Name});
        e.value = header.cell(Cell{r, settingcolumn::Value});
        if (mode == 2) {
            for (int k = 1; k <= 3; ++k)
                if (e.caption == gMaxCaption(k))
                    e.shown = 0;
            for (int i = kDateRow; i <= kProductRow; ++i)
                if (e.caption == QString::fromUtf8(kSpecialCaptions[i])) {
                    // Hidden from the header flow only. The value stays in PassportRows, and the
                    // date and footer code below reads it through the saved index.
                    e.shown = 0;
                    PassportSpecialRows[size_t(i)] = r - 1;
                }
            for (int k = 1; k <= 3; ++k) {
                if (e.caption != gMinCaption(k))
                    continue;
                if (kindOf(k) == 1) {
                    const float gmin = facts.gmin[size_t(s)][size_t(k - 1)];
                    const float gmax = facts.gmax[size_t(s)][size_t(k - 1)];
                    if (!IsUsableFloat(gmin) && !IsUsableFloat(gmax)) {
                        e.caption = QStringLiteral("G%1(Ду - ?):").arg(k);
                        e.value = QStringLiteral("-..- м3/ч");
                    } else {
                        // The minimum's row now carries the whole range, which is why the
                        // maximum's row was hidden above. A range of 0.016 to 16 on channel 1 is
                        // captioned "G1(Ду - 25):".
                        e.caption = QStringLiteral("G%1(Ду - %2):").arg(k).arg(NominalDiameterFor(gmin, gmax));
                        e.value = fixed4(gmin) + QStringLiteral("..") + fixed4(gmax) + QStringLiteral(" м3/ч");
                    }
                } else if (kindOf(k) == 0) {
                    // In the scale pair, first is the K factor and second is Gmax.
                    e.caption = QStringLiteral("G%1: Gmax=").arg(k) + fixed4(scaleOf(k).second) + QStringLiteral(" м3/ч,");
                    e.value = QStringLiteral("K=") + fixed4(scaleOf(k).first) + QStringLiteral(" л/имп");
                }
            }
        }
    }
    // In mode 0 a channel of kind 0 keeps both its rows: the maximum's row takes Gmax from the
    // scale, and the minimum's row turns into the K row. Whether they print still depends on the
    // grid's flag.
    if (mode == 0) {
        for (int k = 1; k <= 3; ++k) {
            if (kindOf(k) != 0)
                continue;
            for (int r = 0; r < rows; ++r) {
                PassportRow &e = PassportRows[size_t(r)];
                if (e.caption == gMaxCaption(k)) {
                    e.value = fixed4(scaleOf(k).second);
                } else if (e.caption == gMinCaption(k)) {
                    e.caption = QStringLiteral("K%1 (л/имп):").arg(k);
                    e.value = fixed4(scaleOf(k).first);
                }
            }
        }
    }

    int y = int(0.5 * h), x = 0;
    const int W = doc.printableWidth();
    // Callers pass the label's own font as the base, so bold, underline and colour survive and
    // only the size and name come from the settings.
    auto setFont = [&](StatementLabel &l, const LabelFont &base) {
        l.Font = base;
        l.Font.Size = form.OtchetSize;
        l.Font.Name = form.OtchetFont;
    };
    // Date pair at the top right, above the band.
    doc.qrlbDateName.Caption.clear();
    doc.qrlbDateValue.Caption.clear();
    if (const int row = PassportSpecialRows[kDateRow]; row >= 0) {
        setFont(doc.qrlbDateName, doc.qrlbDateName.Font);
        setFont(doc.qrlbDateValue, doc.qrlbDateValue.Font);
        doc.qrlbDateName.Caption = QStringLiteral("Дата:");
        doc.qrlbDateValue.Caption = PassportRows[size_t(row)].value;
        measureLabel(doc.qrlbDateName);
        measureLabel(doc.qrlbDateValue);
        // The pair is placed from right to left, so the value must be measured and placed before
        // the name. With W 700, a value 85 wide starts at 606 and a name 45 wide at 556.
        doc.qrlbDateValue.Left = int(W - doc.qrlbDateValue.Width * 1.1);
        doc.qrlbDateValue.Top = int(h * -1.5);
        doc.qrlbDateName.Left = int(doc.qrlbDateValue.Left - doc.qrlbDateName.Width * 1.1);
        doc.qrlbDateName.Top = doc.qrlbDateValue.Top;
    }
    // Firmware and product pairs in the page footer.
    auto footerPair = [&](int special, StatementLabel &name, StatementLabel &value, const QString &caption, bool centred) {
        name.Caption.clear();
        value.Caption.clear();
        const int row = PassportSpecialRows[size_t(special)];
        if (row < 0)
            return;
        // The footer pairs take the page number's font, not the one from the settings.
        name.Font = value.Font = doc.QRSysData1.Font;
        name.Caption = caption;
        value.Caption = PassportRows[size_t(row)].value;
        measureLabel(name);
        measureLabel(value);
        name.Top = value.Top = 0;
        if (centred) {
            // The value starts at the middle of the band and the name ends just before it: with a
            // band of 700 and a name 45 wide, 350 and 300.
            value.Left = doc.QRBand1.Width / 2;
            name.Left = int(value.Left - name.Width * 1.1);
        } else {
            name.Left = 0;
            value.Left = name.Width;
        }
    };
    footerPair(kFirmwareRow, doc.qrlbVersionPoName, doc.qrlbVersionPoValue, QStringLiteral("Версия ПО:"), false);
    footerPair(kProductRow, doc.qrlbVeltranoName, doc.qrlbVeltranoValue, QStringLiteral("Вельтрано:"), true);

    for (int r = 1; r <= StatementDocument::kPassportRows; ++r) {
        StatementLabel &n = doc.passportCaption(r);
        StatementLabel &v = doc.passportValue(r);
        // The r > rows test must come first: entries past rows were not refilled in this call and
        // may hold an earlier passport.
        if (r > rows || PassportRows[size_t(r - 1)].shown != 1) {
            n.Caption.clear();
            v.Caption.clear();
            continue;
        }
        w.progress().step();
        w.progress().breathe();
        const PassportRow &e = PassportRows[size_t(r - 1)];
        n.Font.Size = form.OtchetSize;
        n.Font.Name = form.OtchetFont;
        n.Caption = e.caption;
        // measureLabel skips labels without AutoSize. The value gets the flag here; the caption
        // label relies on the one it already has.
        v.AutoSize = true;
        v.Font.Size = form.OtchetSize;
        v.Font.Name = form.OtchetFont;
        // An empty value becomes underlined blanks, whose measured width sets the length of the
        // line to fill in. Underline is assigned on each pass so that it goes away once a value
        // appears.
        v.Font.Underline = e.value.isEmpty();
        v.Caption = e.value.isEmpty() ? QString(e.caption == QStringLiteral("Адрес:") ? 60 : 50, QLatin1Char(' ')) : e.value;
        measureLabel(n);
        measureLabel(v);
        // Wraps when the pair would not fit: in a band of 700 with x at 500, a name of 90 and a
        // value of 120 need 715, so the pair moves to the next line. There the value starts at 95
        // and the next pair at 235.
        if (doc.PageHeaderBand1.Width < n.Width + x + v.Width + 5) {
            x = 0;
            y += h;
        }
        n.Left = x;
        n.Top = y;
        v.Left = n.Width + x + 5;
        v.Top = y;
        x = v.Left + v.Width + 20;
        const QString gridCaption = header.cell(Cell{r, settingcolumn::Name});
        // In mode 2 these two rows end their line, whatever room is left.
        if (mode == 2 && (gridCaption == QStringLiteral("Адрес:") || gridCaption == QStringLiteral("Формула:"))) {
            x = 0;
            y += h;
        }
    }
    // The painter starts the page's labels below this height, so it has to include the last line:
    // with h 20 and three lines at 10, 30 and 50 it is 70.
    doc.PageHeaderBand1.Height = y + h;
}

void StatementForm::BuildHeaderOnly(ReportWorkspace &w)
{
    FillPassport(w, 2);
}

bool StatementForm::BuildStatement(ReportWorkspace &w, bool supplier)
{
    // Cleared before the run so that a message left by an earlier build is not taken for this
    // one's.
    failure.clear();
    return StatementBuilder(*this, w, supplier).run();
}

// ---- hot-water "t<min" operations ----

float StatementForm::RemovalPercentFor(const ReportWorkspace &w, int row) const
{
    double t1 = 0;
    // A row without a numeric t1 gives 0 percent, which as CurrentRemovalPercent leaves values
    // whole in ApplyRemovalPercent.
    if (!temperatureOf(CellValueAt(w.reportGrid(), Cell{row, tablecolumn::T1}), t1))
        return 0;
    // DayNightBand must be set before the call, since it selects the day or night percentage.
    return ws::DhwTemperatureBands::fromSettings(w.state().settings.form).percentFor(t1, DayNightBand == 0);
}

bool StatementForm::AddIfBelowThreshold(const ReportWorkspace &w, Cell at, const QString &value)
{
    double t1 = 0;
    if (!temperatureOf(CellValueAt(w.reportGrid(), Cell{at.row, tablecolumn::T1}), t1))
        return false;
    // The comparison is strict: with a threshold of 40, a t1 of 39.5 counts and 40 does not.
    const bool below = w.state().settings.form.Dt1min[0] > t1;
    if (below) {
        const CellValue v = ReadCellValue(value);
        // A value that is not a number adds 0, yet the row still counts as below. The column must
        // lie within TMinSums, 0..23; the sums build up over calls and are not reset here.
        TMinSums[size_t(at.column)] += v.isNumber() ? float(v.amount) : 0.0F;
    }
    return below;
}

QString StatementForm::ApplyRemovalPercent(const ReportWorkspace &w, int column, const QString &value)
{
    float r = 0;
    QString text;
    if (const CellValue v = ReadCellValue(value); v.isNumber()) {
        // Keeps what is left after the removal: 30 percent off 12.5 gives 8.75.
        r = float((100 - CurrentRemovalPercent) * v.amount * 0.01);
        text = numfmt::formatFloat(w.state().tables.ColumnFormats[size_t(column)], r);
    }
    // The sum takes the unformatted result, so the rounding in the printed text does not build up
    // in it. A value that is not a number adds 0 and returns an empty text.
    TMinSums[size_t(column)] += r;
    return text;
}

} // namespace reports
