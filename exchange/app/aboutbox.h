#pragma once
// "О программе...": program name, version and supplier.
#include <QDialog>

namespace exchange {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
};

} // namespace exchange
