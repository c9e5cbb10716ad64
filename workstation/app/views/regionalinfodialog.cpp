/*
 * Shows one heat system's attributes in a modal dialog, lets the operator edit them and writes
 * back only what changed. InfoVisCommand::open copies the selected meter's record, reads its
 * attributes from the database and fills the dialog before running it. showAttributes fills the
 * entries and then keeps their texts as a snapshot; OK compares the entries with that snapshot,
 * converts the differing ones and stores them under the key and connection given by setTarget.
 * Attributes and target must therefore both be set before the dialog runs. The texts are matched
 * to columns by position alone, so the order in entryTexts is part of the contract.
 */
#include "workstation/app/views/regionalinfodialog.h"

#include "platform/clock.h"
#include "platform/prompter.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QValidator>

using namespace ws;

namespace {

// Titles only the message about a failed save; the other messages here use kMainCaption.
const QString kCaption = QStringLiteral("Информация для ВИС МВИТУ");

// An entry's rule as a validator, so that pasted text obeys it as typed keys do.
class RuleValidator : public QValidator {
public:
    RuleValidator(EntryRule rule, QChar decimal, QObject *parent) : QValidator(parent), rule_(rule), decimal_(decimal) {}
    // There is no Intermediate answer, so a refused text cannot even be typed on the way to a good
    // one. entryAccepts must therefore accept unfinished entries too. QLineEdit does not run the
    // validator on setText, so values loaded from the database are shown without this check.
    State validate(QString &input, int &) const override
    {
        return entryAccepts(rule_, input, decimal_) ? Acceptable : Invalid;
    }

private:
    EntryRule rule_;
    QChar decimal_;
};

QLabel *boldLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A missing number shows as an empty entry, which keeps it apart from a stored 0.
QString numberText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

// A changed entry's text as the value its column stores; invalid when it does not convert.
QVariant storedValue(VisField field, const QString &text, QChar decimal)
{
    // An empty or unreadable number leaves ok false and yields an invalid QVariant, the sign of
    // failure that changedAttributes tests for. Clearing a number entry that held a value thus
    // counts as a failed conversion, not as a value to store.
    bool ok = false;
    switch (field) {
    case VisField::FrequenceSend:
    case VisField::NumEntranceBuilding: {
        const int value = text.toInt(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case VisField::CoordLat:
    case VisField::CoordLon: {
        // toFloat reads only the C notation, so the separator is swapped first: with a comma as
        // separator "55,75" becomes "55.75". The replacement works on a copy because replace
        // changes its string in place.
        const float value = QString(text).replace(decimal, QLatin1Char('.')).toFloat(&ok);
        return ok ? QVariant(storedCoordinate(value)) : QVariant();
    }
    case VisField::NeedSend:
        // The check box arrives as "1" or "0" from entryTexts. The result is a bool, and
        // QVariant(false) is still valid, so switching the sending off is not taken for a failed
        // conversion.
        return text == QLatin1String("1");
    case VisField::TypeResurs:
        return textValue(ResourceToken(text));
    default:
        return textValue(text);
    }
}

} // namespace

// decimal_ is set in the initialiser list because addEntry hands it to each validator. The same
// separator formats coordinates in showAttributes and parses them in storedValue, so a shown
// coordinate can be read back.
RegionalInfoDialog::RegionalInfoDialog(QWidget *parent, QChar decimal) : QDialog(parent), decimal_(decimal)
{
    setObjectName(QStringLiteral("FormInfoVIS"));
    setWindowTitle(QStringLiteral("Информация о теплосчетчике для ВИС МВИТУ"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(854, 447);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(14);
    setFont(font);

    auto *selected = new QGroupBox(QStringLiteral("Выбранная система"), this);
    selected->setObjectName(QStringLiteral("grpSelectedTs"));
    auto *sg = new QGridLayout(selected);
    meterTypeLabel_ = boldLabel(selected, "lblTypeHeatMeterValue");
    meterNumberLabel_ = boldLabel(selected, "lblNumberHeatMeterValue");
    heatSystemLabel_ = boldLabel(selected, "lblNumTsValue");
    schemeLabel_ = boldLabel(selected, "lblSchemeValue");
    nextSendingLabel_ = boldLabel(selected, "lblNextSendingValue");
    nextSendingLabel_->setText(QStringLiteral("..."));
    const std::pair<const char *, QLabel *> pairs[] = {{"Тип счетчика", meterTypeLabel_},
                                                       {"Номер счетчика", meterNumberLabel_},
                                                       {"ТС", heatSystemLabel_},
                                                       {"Схема", schemeLabel_},
                                                       {"Следующая\nотправка через", nextSendingLabel_}};
    int row = 0;
    for (const auto &[caption, value] : pairs) {
        sg->addWidget(new QLabel(QString::fromUtf8(caption), selected), row, 0);
        sg->addWidget(value, row, 1);
        ++row;
    }
    // After the loop row is 5, so row - 1 is the last pair, the time to the next sending, and the
    // minutes unit stands beside it. A pair added after that one would take the unit away from it.
    sg->addWidget(new QLabel(QStringLiteral("мин"), selected), row - 1, 2);
    // The empty row below the pairs takes the spare height and keeps them together at the top.
    sg->setRowStretch(row, 1);
    selected->setFixedWidth(225);

    auto *info = new QGroupBox(QStringLiteral("Информация"), this);
    info->setObjectName(QStringLiteral("grpInfo"));
    auto *ig = new QGridLayout(info);
    // Each call appends a row, so the order of calls is the order on screen. The controls are
    // created with the dialog as parent; adding them to this layout moves them into the group box.
    const auto add = [&](const char *caption, QWidget *control) {
        const int r = ig->rowCount();
        auto *l = new QLabel(QString::fromUtf8(caption), info);
        ig->addWidget(l, r, 0);
        control->setMinimumWidth(170);
        ig->addWidget(control, r, 1);
    };
    frequencyEdit_ = addEntry("edtFrequencySending", EntryRule::Digits, 5);
    organizationInnEdit_ = addEntry("edtOrganizationINN", EntryRule::FreeText);
    organizationNameEdit_ = addEntry("edtOrganizationName", EntryRule::FreeText);
    objectTypeEdit_ = addEntry("edtTypeObject", EntryRule::FreeText);
    garNumberEdit_ = addEntry("edtUniqNumberGAR", EntryRule::FreeText);
    addressEdit_ = addEntry("edtAddressObject", EntryRule::FreeText);
    latitudeEdit_ = addEntry("edtCoordLatitudeObject", EntryRule::Coordinate);
    longitudeEdit_ = addEntry("edtCoordLongitudeObject", EntryRule::Coordinate);
    entranceEdit_ = addEntry("edtNumEntranceBuilding", EntryRule::SignedDigits, 5);
    resourceBox_ = new QComboBox(this);
    resourceBox_->setObjectName(QStringLiteral("cbbTypeResource"));
    resourceBox_->setEditable(true);
    // The operator may type a resource that is not in the list; it is read through currentText but
    // does not become a new item.
    resourceBox_->setInsertPolicy(QComboBox::NoInsert);
    resourceBox_->addItems(resourceTexts());
    // The item itself, not only its text: the arrow keys then move on from it.
    resourceBox_->setCurrentIndex(int(resourceTexts().indexOf(kDefaultResourceText)));
    // This screen order is independent of the field order in entryTexts: the sending box stands
    // last here but second there.
    add("Частота запроса/отправки данных (мин)", frequencyEdit_);
    add("Эксплуатирующая организация (ИНН)", organizationInnEdit_);
    add("Эксплуатирующая организация (наименование)", organizationNameEdit_);
    add("Тип объекта (МКД, ЦТП, СЗО, ТК, ВЗУ, ВК, НС и т.д.)", objectTypeEdit_);
    add("Уникальный номер ГАР (FIAS ID) здания (МКД, КТП, котельная)", garNumberEdit_);
    add("Адрес объекта", addressEdit_);
    add("Координата объекта по широте", latitudeEdit_);
    add("Координата объекта по долготе", longitudeEdit_);
    add("Тип ресурса (электро, газ, тепло, вода, канализация)", resourceBox_);
    add("Номер ввода в здание", entranceEdit_);
    auto *send = new QWidget(info);
    auto *sendRow = new QHBoxLayout(send);
    sendRow->setContentsMargins(0, 0, 0, 0);
    sendDataBox_ = new QCheckBox(send);
    sendDataBox_->setObjectName(QStringLiteral("chkSendData"));
    sendDataCaption_ = new QLabel(QStringLiteral("Отправлять данные"), send);
    sendDataCaption_->setObjectName(QStringLiteral("lblSendData"));
    sendDataCaption_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the dialog watches the label's events in eventFilter.
    sendDataCaption_->installEventFilter(this);
    sendRow->addWidget(sendDataBox_);
    sendRow->addWidget(sendDataCaption_);
    sendRow->addStretch(1);
    ig->addWidget(send, ig->rowCount(), 1);
    ig->setColumnStretch(1, 1);

    auto *ok = new QPushButton(QStringLiteral("Ок"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &RegionalInfoDialog::saveAttributes);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    auto *columns = new QHBoxLayout;
    columns->addWidget(selected, 0);
    columns->addWidget(info, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(columns, 1);
    all->addLayout(buttons);
}

QLineEdit *RegionalInfoDialog::addEntry(const char *name, EntryRule rule, int maxLength)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    // The validator is a child of its entry and is deleted with it.
    e->setValidator(new RuleValidator(rule, decimal_, e));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

bool RegionalInfoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sendDataCaption_ && event->type() == QEvent::MouseButtonRelease) {
        toggleSending();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RegionalInfoDialog::toggleSending()
{
    sendDataBox_->setChecked(!sendDataBox_->isChecked());
}

void RegionalInfoDialog::setHeatSystem(const QString &deviceType, int number, int nk, const QString &scheme)
{
    // nk counts from zero and is shown from one: 0 appears as "1".
    meterTypeLabel_->setText(deviceType);
    meterNumberLabel_->setText(QString::number(number));
    heatSystemLabel_->setText(QString::number(nk + 1));
    schemeLabel_->setText(scheme);
}

void RegionalInfoDialog::setNextSending(const QString &text)
{
    nextSendingLabel_->setText(text);
}

void RegionalInfoDialog::setTarget(int meterKey, const QString &connectionName)
{
    meterKey_ = meterKey;
    connection_ = connectionName;
}

void RegionalInfoDialog::showAttributes(const VisAttributes &a)
{
    frequencyEdit_->setText(numberText(a.frequence));
    sendDataBox_->setChecked(a.needSend);
    organizationInnEdit_->setText(a.organizationInn);
    organizationNameEdit_->setText(a.organizationName);
    objectTypeEdit_->setText(a.typeObject);
    garNumberEdit_->setText(a.fiasId);
    addressEdit_->setText(a.address);
    latitudeEdit_->setText(a.latitude ? coordinateText(*a.latitude, decimal_) : QString());
    longitudeEdit_->setText(a.longitude ? coordinateText(*a.longitude, decimal_) : QString());
    resourceBox_->setCurrentIndex(int(resourceTexts().indexOf(ResourceText(a.resource, kDefaultResourceText))));
    entranceEdit_->setText(numberText(a.entrance));
    // The snapshot must come last and is read from the controls, not from `a`. Whatever formatting
    // or the default resource did to a value on its way into an entry is then in both texts and
    // does not count as an edit.
    shownTexts_ = entryTexts();
}

QStringList RegionalInfoDialog::entryTexts() const
{
    // changedAttributes turns a position in this list into a VisField, so an entry moved, added or
    // dropped here without the same step in the enum would send values to the wrong columns.
    return {frequencyEdit_->text(),
            sendDataBox_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
            organizationInnEdit_->text(),
            organizationNameEdit_->text(),
            objectTypeEdit_->text(),
            garNumberEdit_->text(),
            addressEdit_->text(),
            latitudeEdit_->text(),
            longitudeEdit_->text(),
            resourceBox_->currentText(),
            entranceEdit_->text()};
}

bool RegionalInfoDialog::changedAttributes(VisChanges &changes) const
{
    const QStringList now = entryTexts();
    // Collected apart, so that on failure the caller's list stays as it was. One number that does
    // not convert rejects the whole set.
    VisChanges found;
    for (int i = 0; i < now.size(); ++i) {
        // value(i) gives an empty string past the end of the snapshot, so before showAttributes
        // has run any non-empty entry counts as changed. With a frequency changed from "60" to
        // "90", position 0 differs and the integer 90 is added for VisField(0).
        if (now[i] == shownTexts_.value(i))
            continue;
        const auto field = VisField(i);
        const QVariant value = storedValue(field, now[i], decimal_);
        if (!value.isValid())
            return false;
        found.emplace_back(field, value);
    }
    changes = std::move(found);
    return true;
}

void RegionalInfoDialog::saveAttributes()
{
    VisChanges changes;
    // A failed conversion also leaves the list empty, which is why the test below needs both
    // conditions. In that case the question is still asked, and Yes leads straight to the error
    // message without touching the database.
    const bool converted = changedAttributes(changes);
    // Nothing changed: nothing to ask and nothing to write.
    if (converted && changes.empty()) {
        close();
        return;
    }
    if (prompter().message(kMainCaption, QStringLiteral("     База данных была изменена.\nСохранить изменения в базе данных?"),
                           Prompter::Question, Prompter::YesNo)
        == Prompter::Yes) {
        bool written = false;
        if (converted) {
            try {
                // The false argument keeps QSqlDatabase from opening the connection if it is
                // closed.
                written = writeVisChanges(EditorSql(QSqlDatabase::database(connection_, false)), meterKey_, changes);
                if (!written)
                    prompter().message(kMainCaption, QStringLiteral("Запись не найдена."), Prompter::Information);
                // The flag now means that the operator has been told the outcome: a missing row
                // has had its own message and must not bring up the error below as well. After an
                // exception it stays false.
                written = true;
            } catch (const EditorDbError &e) {
                qWarning("regional attributes: %s", qPrintable(e.text));
            }
        }
        if (!written)
            prompter().message(kCaption, QStringLiteral("Ошибка обновления базы данных"), Prompter::Critical);
    }
    // Reached after No, after a successful write and after a reported failure alike.
    close();
}

// ---- the command ----

InfoVisCommand::InfoVisCommand(WorkstationState &state, ViewsSeam &views, QWidget *parent)
    : runDialog([](RegionalInfoDialog &d) { d.exec(); }), state_(state), views_(views), parent_(parent)
{
}

void InfoVisCommand::open()
{
    // Column 1 of the selected row holds, as text, the record's index in meters.shown; an empty
    // cell means no object is selected.
    const QString recordText = views_.objectListCell(Cell{state_.settings.table.SlctRow, 1});
    if (recordText.isEmpty()) {
        prompter().message(kMainCaption, QStringLiteral("Объект не выбран."), Prompter::Information);
        return;
    }
    if (state_.DbOperationPending)
        return;
    MeterState record;
    {
        // The lock covers only the check and the copy. The queries and the modal dialog then work
        // on the copy, without holding up other users of the meters while the operator edits.
        QMutexLocker locker(&state_.meters.lock);
        const int index = recordText.toInt();
        if (!state_.meters.validIndex(index))
            return;
        record = state_.meters.shown[size_t(index)];
    }
    try {
        const EditorSql sql(QSqlDatabase::database(state_.connectionName, false));
        const QVariant nk = sql.value(QStringLiteral("SELECT \"Nk\" FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?"),
                                      {record.MeterKey});
        if (!nk.isValid()) {
            prompter().message(kMainCaption, QStringLiteral("Запись не найдена"), Prompter::Information);
            return;
        }
        VisAttributes a;
        // A missing row and an unreadable date are thrown as EditorDbError so that they end in the
        // same handler as database errors.
        if (!readVisAttributes(sql, record.MeterKey, a))
            throw EditorDbError{QStringLiteral("the heat system has no state row")};
        const std::optional<QString> next = nextPostText(a.needSend, a.lastSend, a.frequence.value_or(0), currentClock().now());
        if (!next)
            throw EditorDbError{QStringLiteral("LastSendDateTime is no date: ") + a.lastSend};
        // Everything is filled in before runDialog, which by default blocks in exec() until the
        // dialog closes; the form is destroyed on leaving the block.
        RegionalInfoDialog form(parent_);
        form.setHeatSystem(record.DeviceTypeName, record.Number, nk.toInt(), record.SchemeCode);
        form.setNextSending(*next);
        form.showAttributes(a);
        form.setTarget(record.MeterKey, state_.connectionName);
        runDialog(form);
    } catch (const EditorDbError &e) {
        // The detail goes to the log and the operator sees a general message. Database errors
        // while saving do not arrive here, since saveAttributes catches them itself.
        qWarning("regional attributes: %s", qPrintable(e.text));
        prompter().message(kMainCaption, QStringLiteral("Операция недоступна"), Prompter::Critical);
    }
    state_.DbOperationPending = false;
}
