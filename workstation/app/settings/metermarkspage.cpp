/*
 * Edits how map marks look, with two different routes for the data. Colours are read from and
 * written to the form_ reference as soon as they are picked, while circle sizes live in the radio
 * buttons until readForm copies them out. Previews are redrawn from both sources together, so
 * form_ must hold the current colours before a paint method runs. The state or group number
 * indexes the captions, defaults, widgets and form arrays alike, which ties their order together.
 */
#include "workstation/app/settings/metermarkspage.h"

#include "workstation/core/settingsdialogmodel.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Indexed by state, in the same order as kDefaultColours and kDefaultBig; a new state needs an
// entry in all three and a larger kStates.
const char *const kMarkCaptions[] = {"       Отключен", "       Нет связи", "       Норма", "       Договор",
                                     "       Ошибка"};
const char *const kGroupCaptions[] = {"       Группа (Норма)", "       Группа (Ошибка)", "       Группа (Договор)"};
// The panel and button numbers in the object names do not run on evenly for the groups, so they
// are looked up here instead of being computed as in the state rows.
const int kGroupPanelNumbers[] = {6, 7, 9};
const int kGroupButtonNumbers[] = {6, 7, 11};
const int kDefaultColours[] = {0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF};
const bool kDefaultBig[] = {false, true, false, true, true};
// Same byte order as the state colours: 10682274 is 0xA2FFA2, a light green, and 10658559 is
// 0xA2A2FF, which has red 255 and so shows as light red.
const int kDefaultGroupColours[] = {10682274, 10658559, 0x80FFFF};
// Grid columns of a state row.
enum Column { PreviewColumn, CaptionColumn, BigColumn, SmallColumn, ColourButtonColumn };

// Colour values are kept as 0x00BBGGRR.
QColor toColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Inverse of toColor. Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, or 0x0080FF. Alpha
// is dropped.
int fromColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// A map mark: a white circle with an inner circle in the state colour.
QPixmap markPixmap(int colour, bool big)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Both sizes leave a white ring 2 pixels wide, (14 - 10) / 2 or (10 - 6) / 2. The big circle
    // starts at 8 - 7 = 1, so its outline still fits the 16-pixel pixmap.
    const int outer = big ? 14 : 10, inner = big ? 10 : 6;
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(8 - outer / 2.0, 8 - outer / 2.0, outer, outer));
    p.setPen(Qt::NoPen);
    p.setBrush(toColor(colour));
    p.drawEllipse(QRectF(8 - inner / 2.0, 8 - inner / 2.0, inner, inner));
    return pixmap;
}

} // namespace

// The form and the chooser are kept by reference, so both must outlive the page.
MeterMarksPage::MeterMarksPage(ws::OptionsForm &form, const ColourChooser &chooseColour, QWidget *parent)
    : SettingsPage(parent), form_(form), chooseColour_(chooseColour)
{
    auto *grid = new QGridLayout(this);
    for (int state = 0; state < kStates; ++state)
        addStateRow(grid, state);
    for (int group = 0; group < kGroups; ++group)
        addGroupRow(grid, group);
    auto *defaults = named(new QPushButton(QStringLiteral("Восстановить"), this), QStringLiteral("Button3"));
    connect(defaults, &QPushButton::clicked, this, &MeterMarksPage::restoreDefaults);
    grid->addWidget(defaults, kStates + kGroups, ColourButtonColumn);
    grid->setRowStretch(kStates + kGroups + 1, 1);
}

void MeterMarksPage::addStateRow(QGridLayout *grid, int state)
{
    auto *caption =
        named(new QLabel(QString::fromUtf8(kMarkCaptions[state]), this), QStringLiteral("Panel%1").arg(state + 1));
    markPreview_[state] = new QLabel(this);
    bigMark_[state] =
        named(new QRadioButton(QStringLiteral("14 х 14"), this), QStringLiteral("RadioButton%1").arg(2 * state + 1));
    smallMark_[state] =
        named(new QRadioButton(QStringLiteral("10 х 10"), this), QStringLiteral("RadioButton%1").arg(2 * state + 2));
    // Radio buttons under one parent exclude each other by default. A group per row limits that to
    // the row's two sizes; without it the whole page could have one size checked.
    auto *size = new QButtonGroup(this);
    size->addButton(bigMark_[state]);
    size->addButton(smallMark_[state]);
    auto *colour = speedButton(state + 1, QStringLiteral("Изменить цвет"), this);
    // The two sizes are exclusive, so the big button toggles on a change in either direction and
    // one connection is enough.
    connect(bigMark_[state], &QRadioButton::toggled, this, [this, state] { paintMark(state); });
    connect(colour, &QToolButton::clicked, this, [this, state] { chooseStateColour(state); });
    grid->addWidget(markPreview_[state], state, PreviewColumn);
    grid->addWidget(caption, state, CaptionColumn);
    grid->addWidget(bigMark_[state], state, BigColumn);
    grid->addWidget(smallMark_[state], state, SmallColumn);
    grid->addWidget(colour, state, ColourButtonColumn);
}

void MeterMarksPage::addGroupRow(QGridLayout *grid, int group)
{
    groupPanel_[group] = named(new QLabel(QString::fromUtf8(kGroupCaptions[group]), this),
                               QStringLiteral("Panel%1").arg(kGroupPanelNumbers[group]));
    // A label does not fill its background by default, and the group colour is shown through that
    // background.
    groupPanel_[group]->setAutoFillBackground(true);
    auto *colour = speedButton(kGroupButtonNumbers[group], QStringLiteral("Изменить цвет"), this);
    connect(colour, &QToolButton::clicked, this, [this, group] { chooseGroupColour(group); });
    // The panel spans the caption and both size columns.
    grid->addWidget(groupPanel_[group], kStates + group, CaptionColumn, 1, SmallColumn - CaptionColumn + 1);
    grid->addWidget(colour, kStates + group, ColourButtonColumn);
}

// The colours are painted from the form the page was given, which is this one.
void MeterMarksPage::showForm(const ws::OptionsForm &form)
{
    for (int state = 0; state < kStates; ++state) {
        (form.bigMarks[size_t(state)] ? bigMark_[state] : smallMark_[state])->setChecked(true);
        // Painted explicitly, because toggled is not emitted when the size stays the same although
        // the colour may differ.
        paintMark(state);
    }
    for (int group = 0; group < kGroups; ++group)
        paintGroupPanel(group);
}

void MeterMarksPage::readForm(ws::OptionsForm &form) const
{
    for (int state = 0; state < kStates; ++state)
        form.bigMarks[size_t(state)] = bigMark_[state]->isChecked();
}

void MeterMarksPage::chooseStateColour(int state)
{
    const QColor chosen = chooseColour_(toColor(form_.stateColours[size_t(state)]));
    // An invalid colour from the chooser means no choice: the form and the preview stay as they
    // were.
    if (!chosen.isValid())
        return;
    form_.stateColours[size_t(state)] = fromColor(chosen);
    paintMark(state);
}

void MeterMarksPage::chooseGroupColour(int group)
{
    const QColor chosen = chooseColour_(toColor(form_.groupColours[size_t(group)]));
    if (!chosen.isValid())
        return;
    form_.groupColours[size_t(group)] = fromColor(chosen);
    paintGroupPanel(group);
}

void MeterMarksPage::restoreDefaults()
{
    // The colour is stored before the size is checked, since that check can repaint the mark at
    // once from form_. The paintMark call then covers rows whose size was already the default. The
    // default sizes reach the form through readForm.
    for (int state = 0; state < kStates; ++state) {
        form_.stateColours[size_t(state)] = kDefaultColours[state];
        (kDefaultBig[state] ? bigMark_[state] : smallMark_[state])->setChecked(true);
        paintMark(state);
    }
    for (int group = 0; group < kGroups; ++group) {
        form_.groupColours[size_t(group)] = kDefaultGroupColours[group];
        paintGroupPanel(group);
    }
}

void MeterMarksPage::paintMark(int state)
{
    markPreview_[state]->setPixmap(markPixmap(form_.stateColours[size_t(state)], bigMark_[state]->isChecked()));
}

void MeterMarksPage::paintGroupPanel(int group)
{
    // The panel's own palette is copied and one role replaced, which keeps its text and other
    // colours.
    QPalette palette = groupPanel_[group]->palette();
    palette.setColor(QPalette::Window, toColor(form_.groupColours[size_t(group)]));
    groupPanel_[group]->setPalette(palette);
}
