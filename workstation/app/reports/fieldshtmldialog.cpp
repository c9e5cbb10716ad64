/*
 * Lets the user edit five header fields before an HTML export. The constructor builds the rows and
 * then loads the meter's stored fields, filled up with defaults from the header, into the edits.
 * Accepting writes the edits into the caller's header map and then into the fields file;
 * cancelling touches neither. The caller reads the outcome from fieldsAccepted().
 */
#include "workstation/app/reports/fieldshtmldialog.h"

#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a button with a bold caption. The font is copied, changed and set back because a widget's
// own font cannot be altered in place.
QPushButton *boldButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace

// header is kept by reference and written on accept, so the caller's map must outlive the dialog.
// The file path is worked out once, from the header as it is on opening.
HtmlFieldsDialog::HtmlFieldsDialog(QWidget *owner, QMap<int, QString> &header, const QString &programDir)
    : QDialog(owner), header_(header), fieldsFile_(reports::HtmlFieldsFile(programDir, header))
{
    setObjectName(QStringLiteral("fmFieldsHtml"));
    setWindowTitle(QStringLiteral("Дополнительные поля для экспорта в HTML"));
    setFixedSize(490, 209);
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("gbGroup"));
    auto *grid = new QGridLayout(group);
    edConsumer_ = addRow(grid, 0, "Потребитель:", "lblConsumer", "edConsumer", "Потребитель");
    edAbonent_ = addRow(grid, 1, "Абонент:", "lbAbonent", "edAbonent", "ЦТП");
    edAddress_ = addRow(grid, 2, "Адрес:", "lbAddress", "edAddress", "Адрес потребителя");
    edPhone_ = addRow(grid, 3, "Телефон:", "lbPhone", "edPhone", "Номер телефона потребителя");
    edResponsible_ = addRow(grid, 4, "Ответственное лицо:", "lbResponsible", "edResponsible",
                            "Ответственное лицо потребителя");
    QPushButton *ok = boldButton(QStringLiteral("Принять"), "btOk", this);
    QPushButton *cancel = boldButton(QStringLiteral("Отмена"), "btCancel", this);
    connect(ok, &QPushButton::clicked, this, &HtmlFieldsDialog::acceptFields);
    connect(cancel, &QPushButton::clicked, this, &HtmlFieldsDialog::cancelFields);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Loading comes last because it writes into the five edits created above.
    LoadHtmlConfig();
}

// Adds one caption and edit to the grid and returns the edit. Neither widget gets a parent here:
// the grid is already installed on the group box, which adopts them in addWidget(). Captions and
// hints are Cyrillic and need the UTF-8 conversion, while the object names are plain ASCII.
QLineEdit *HtmlFieldsDialog::addRow(QGridLayout *grid, int row, const char *label, const char *labelName,
                                 const char *editName, const char *hint)
{
    auto *l = new QLabel(QString::fromUtf8(label));
    l->setObjectName(QLatin1String(labelName));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    auto *e = new QLineEdit;
    e->setObjectName(QLatin1String(editName));
    e->setToolTip(QString::fromUtf8(hint));
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
}

// The values are matched by position, with the phone before the address, unlike the rows on
// screen. All are strings, so the compiler would not notice a swap.
reports::HtmlFields HtmlFieldsDialog::edits() const
{
    return {edConsumer_->text(), edAbonent_->text(), edPhone_->text(), edAddress_->text(), edResponsible_->text()};
}

void HtmlFieldsDialog::LoadHtmlConfig()
{
    reports::HtmlFields f;
    const bool ok = reports::LoadHtmlConfig(fieldsFile_, f);
    // A meter without stored fields starts from its subscriber and address in the database.
    f = reports::withHeaderDefaults(f, header_);
    edConsumer_->setText(f.consumer);
    edAbonent_->setText(f.abonent);
    edPhone_->setText(f.phone);
    edAddress_->setText(f.address);
    edResponsible_->setText(f.responsible);
    // A failed read does not stop the dialog: the edits are filled first, and the user can go on
    // after the message.
    if (!ok)
        prompter().message(ws::kApplicationTitle, QStringLiteral("Error: Save Html Config"), Prompter::Critical);
}

void HtmlFieldsDialog::saveFieldsFile()
{
    if (!reports::SaveHtmlConfig(fieldsFile_, edits()))
        prompter().message(ws::kApplicationTitle, QStringLiteral("Error: Save Html Config"), Prompter::Critical);
}

void HtmlFieldsDialog::acceptFields()
{
    accepted_ = true;
    reports::applyHtmlFields(edits(), header_);
    // A failed write only brings up a message; the header already has the new values, and the
    // dialog still closes as accepted.
    saveFieldsFile();
    accept();
}

void HtmlFieldsDialog::cancelFields()
{
    accepted_ = false;
    reject();
}
