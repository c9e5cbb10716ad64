#pragma once
// "О программе": the console's title and version.
#include <QDialog>

namespace console {

class ConsoleAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit ConsoleAboutBox(QWidget *parent = nullptr);
    // "Версия a.b.c компановка #d" from a version text "a.b.c[.d]".
    static QString versionText(const QString &version);
};

} // namespace console
