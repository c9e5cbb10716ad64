#pragma once
// HtmlFieldsDialog, "Дополнительные поля для экспорта в HTML": the five protocol header
// fields the archive does not hold, filled from the meter's fields file and, when
// accepted, written into the header and back into that file.
#include "workstation/reports/htmlfields.h"

#include <QDialog>
#include <QMap>

class QLineEdit;
class QPushButton;

class HtmlFieldsDialog : public QDialog {
    Q_OBJECT
public:
    HtmlFieldsDialog(QWidget *owner, QMap<int, QString> &header, const QString &programDir);
    bool fieldsAccepted() const { return accepted_; }
    QString fieldsFile() const { return fieldsFile_; }

    void acceptFields();
    void cancelFields();

private:
    void LoadHtmlConfig();
    void saveFieldsFile();
    reports::HtmlFields edits() const;
    QLineEdit *addRow(class QGridLayout *grid, int row, const char *label, const char *labelName,
                      const char *editName, const char *hint);

    bool accepted_ = false;
    QMap<int, QString> &header_;
    QString fieldsFile_;
    QLineEdit *edConsumer_ = nullptr;
    QLineEdit *edAbonent_ = nullptr;
    QLineEdit *edAddress_ = nullptr;
    QLineEdit *edPhone_ = nullptr;
    QLineEdit *edResponsible_ = nullptr;
};
