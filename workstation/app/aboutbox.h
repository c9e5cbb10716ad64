#pragma once
// "О программе...": product name and version; at start-up also the password prompt.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `promptMode`: show the password panel, and let OK judge the typed text by `check`.
    AboutBox(QWidget *parent, bool promptMode, std::function<bool(const QString &)> check = {});

    // "Версия: " + version + "g" on the label; the same text without the prefix.
    static QString programVersionText();
    bool passwordAccepted() const { return accepted_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void checkPasswordAndClose();

    bool promptMode_;
    bool accepted_ = false;
    std::function<bool(const QString &)> check_;
    QWidget *passwordPanel_ = nullptr;
    QLineEdit *passwordEdit_ = nullptr;
};
