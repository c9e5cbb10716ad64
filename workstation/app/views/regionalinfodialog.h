#pragma once
// RegionalInfoDialog ("Информация о теплосчетчике для ВИС МВИТУ"): the selected heat system's
// attributes for the regional information system, and the main window's command that
// opens it. The rules are ws's regional-system attributes.
#include "workstation/views/visattributes.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ws {
struct WorkstationState;
class ViewsSeam;
}

class RegionalInfoDialog : public QDialog {
    Q_OBJECT
public:
    // `decimal`: the system's decimal separator.
    explicit RegionalInfoDialog(QWidget *parent = nullptr, QChar decimal = QLatin1Char(','));

    // The selected heat system.
    void setHeatSystem(const QString &deviceType, int number, int nk, const QString &scheme);
    void setNextSending(const QString &text);
    // The attributes into the entries; what they show now is what OK compares with.
    void showAttributes(const ws::VisAttributes &a);
    // The fields whose entries differ from what showAttributes put there; false when
    // a changed number does not convert.
    bool changedAttributes(ws::VisChanges &changes) const;

    // The Сост_сч row written by OK: its heat system's Код_сч and the connection.
    void setTarget(int meterKey, const QString &connectionName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // OK: when an entry changed, asked, then the changed entries written into the heat
    // system's row; nothing changed closes the window without a question.
    void saveAttributes();
    // A click on the caption beside the box switches the sending as the box does.
    void toggleSending();
    QLineEdit *addEntry(const char *name, ws::EntryRule rule, int maxLength = 0);
    // Each field's control as text, in VisField order.
    QStringList entryTexts() const;

    QChar decimal_;
    int meterKey_ = 0;
    QString connection_;
    QLabel *meterTypeLabel_ = nullptr;
    QLabel *meterNumberLabel_ = nullptr;
    QLabel *heatSystemLabel_ = nullptr;
    QLabel *schemeLabel_ = nullptr;
    QLabel *nextSendingLabel_ = nullptr;
    QLabel *sendDataCaption_ = nullptr;
    QLineEdit *frequencyEdit_ = nullptr;
    QLineEdit *organizationInnEdit_ = nullptr;
    QLineEdit *organizationNameEdit_ = nullptr;
    QLineEdit *objectTypeEdit_ = nullptr;
    QLineEdit *garNumberEdit_ = nullptr;
    QLineEdit *addressEdit_ = nullptr;
    QLineEdit *latitudeEdit_ = nullptr;
    QLineEdit *longitudeEdit_ = nullptr;
    QLineEdit *entranceEdit_ = nullptr;
    QComboBox *resourceBox_ = nullptr;
    QCheckBox *sendDataBox_ = nullptr;
    QStringList shownTexts_;   // entryTexts() as showAttributes left them
};

// The dialog for the heat system of the selected object-list row.
class InfoVisCommand {
public:
    InfoVisCommand(ws::WorkstationState &state, ws::ViewsSeam &views, QWidget *parent);
    void open();
    // How the dialog runs modally; tests replace it to work the open dialog.
    std::function<void(RegionalInfoDialog &)> runDialog;

private:
    ws::WorkstationState &state_;
    ws::ViewsSeam &views_;
    QWidget *parent_;
};
