// The statement's page geometry and its design-time labels.
#include "workstation/reports/statementdocument.h"

#include <algorithm>

namespace reports {

namespace {

// Millimetres times this times 96 give pixels. With the default margins 190 mm across come to
// 718.11 and 282 mm down to 1065.83, which the cast to int cuts to 718 and 1065.
constexpr double kInchPerMm = 0.0393700787;
constexpr unsigned kDarkGrey = 0x696969;       // the 3D dark shadow colour

// Whatever is not passed in keeps the StatementLabel defaults, among them Band = -1, which marks
// the label as part of the page header or footer.
StatementLabel designLabel(const QString &name, int size, bool autoSize)
{
    StatementLabel l;
    l.Name = name;
    l.Font.Size = size;
    l.AutoSize = autoSize;
    return l;
}

} // namespace

StatementDocument::StatementDocument()
{
    // The three widths are computed once, from the default Page. A later change to Page does not
    // reach them, while AddSubDetailBand measures again for each new page.
    PageHeaderBand1.Width = printableWidth();
    DetailBand1.Width = printableWidth();
    QRBand1.Width = printableWidth();
    QRBand1.Height = 19;
    for (int row = 1; row <= kPassportRows; ++row) {
        StatementLabel &caption = passportCaption(row);
        // The assignment replaces the whole label, so any further setting, such as the underline
        // of the value, has to come after it. Row 1 gets QRLabel2 and QRLabel3, row 22 gets
        // QRLabel44 and QRLabel45.
        caption = designLabel(QStringLiteral("QRLabel%1").arg(2 * row), 8, true);
        StatementLabel &value = passportValue(row);
        value = designLabel(QStringLiteral("QRLabel%1").arg(2 * row + 1), 8, false);
        value.Font.Underline = true;
    }
    qrlbDateName = designLabel(QStringLiteral("qrlbDateName"), 10, true);
    qrlbDateValue = designLabel(QStringLiteral("qrlbDateValue"), 10, true);
    qrlbDateName.Font.Color = qrlbDateValue.Font.Color = kDarkGrey;
    QRSysData1 = designLabel(QStringLiteral("QRSysData1"), 10, true);
    QRSysData1.Caption = QStringLiteral("Стр.");
    QRSysData1.Alignment = LabelAlignment::Right;
    QRSysData1.AlignToBand = true;
    QRSysData1.Transparent = true;
    QRSysData1.Font.Color = kDarkGrey;
    qrlbVeltranoName = designLabel(QStringLiteral("qrlbVeltranoName"), 10, true);
    qrlbVeltranoValue = designLabel(QStringLiteral("qrlbVeltranoValue"), 10, true);
    qrlbVersionPoName = designLabel(QStringLiteral("qrlbVersionPoName"), 10, true);
    qrlbVersionPoValue = designLabel(QStringLiteral("qrlbVersionPoValue"), 10, true);
}

int StatementDocument::printableWidth() const
{
    return int(PixelsPerInch * (Page.Width - Page.LeftMargin - Page.RightMargin) * kInchPerMm);
}

int StatementDocument::printableHeight() const
{
    return int(PixelsPerInch * (Page.Length - Page.BottomMargin - Page.TopMargin) * kInchPerMm);
}

StatementLabel *StatementDocument::component(const QString &name)
{
    // The search lives in the const overload. Casting const away is allowed here because this
    // overload runs on a non-const document.
    return const_cast<StatementLabel *>(static_cast<const StatementDocument *>(this)->component(name));
}

const StatementLabel *StatementDocument::component(const QString &name) const
{
    for (const StatementLabel &l : PassportLabels)
        if (l.Name == name)
            return &l;
    for (const StatementLabel *l : {&qrlbDateName, &qrlbDateValue, &QRSysData1, &qrlbVeltranoName, &qrlbVeltranoValue,
                                    &qrlbVersionPoName, &qrlbVersionPoValue})
        if (l->Name == name)
            return l;
    return nullptr;
}

std::vector<const StatementLabel *> StatementDocument::headerLabels() const
{
    std::vector<const StatementLabel *> out;
    for (const StatementLabel &l : PassportLabels)
        out.push_back(&l);
    out.push_back(&qrlbDateName);
    out.push_back(&qrlbDateValue);
    return out;
}

std::vector<const StatementLabel *> StatementDocument::footerLabels() const
{
    return {&QRSysData1, &qrlbVersionPoName, &qrlbVersionPoValue, &qrlbVeltranoName, &qrlbVeltranoValue};
}

int StatementDocument::AddSubDetailBand(bool forceNewPage)
{
    // The height stays 0 here. The first call returns index 0, the value addLabel then stamps on
    // the labels of that page.
    StatementBand band;
    band.Width = printableWidth();
    band.ForceNewPage = forceNewPage;
    BandSlots.push_back(band);
    return BandCount() - 1;
}

StatementLabel &StatementDocument::addLabel(const StatementLabel &label)
{
    LabelSlots.push_back(label);
    // Any Band the caller set is overwritten. A page must exist first: with no bands the index
    // would be -1, the mark of a header or footer label.
    LabelSlots.back().Band = BandCount() - 1;
    return LabelSlots.back();
}

std::vector<int> StatementDocument::labelsOfPage(int band) const
{
    // Labels are appended page after page: the pages' labels stand in runs.
    const auto byBand = [](const StatementLabel &l, int b) { return l.Band < b; };
    // The binary search needs Band never to fall along LabelSlots, which holds as long as labels
    // are appended through addLabel. With bands 0,0,1,1,1 page 1 starts at index 2 and yields 2,
    // 3, 4; a page without labels yields an empty list.
    const auto first = std::lower_bound(LabelSlots.begin(), LabelSlots.end(), band, byBand);
    std::vector<int> out;
    for (auto it = first; it != LabelSlots.end() && it->Band == band; ++it)
        out.push_back(int(it - LabelSlots.begin()));
    return out;
}

void StatementDocument::releasePages()
{
    // Both lists go together because each label's Band is an index into BandSlots. The design-time
    // labels and ColumnWidth are kept.
    LabelSlots.clear();
    BandSlots.clear();
}

bool StatementDocument::FindLabelPair(int n)
{
    // A row out of range also drops the earlier selection, so CaptionLabel and ValueLabel cannot
    // return the pair of a previous call.
    pairRow_ = n >= 1 && n <= kPassportRows ? n : 0;
    return pairRow_ > 0;
}

} // namespace reports
