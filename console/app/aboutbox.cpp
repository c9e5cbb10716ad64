/*
 * Builds the small dialog with the program title, its version and one button that accepts it, and
 * turns a dotted version text into the line shown there.
 */
#include "console/app/aboutbox.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace console {

ConsoleAboutBox::ConsoleAboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("О программе"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Программа пульта дистанционного управления прибора Дравел"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *version = new QLabel(versionText(QStringLiteral(VELTRANO_VERSION)), this);
    version->setObjectName(QStringLiteral("Version"));
    auto *ok = new QPushButton(QStringLiteral("Да"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

QString ConsoleAboutBox::versionText(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    if (version.trimmed().isEmpty())
        return QStringLiteral("Нет информации о версии");
    // A short version is padded with zeros: "2.5" gives the parts 2, 5, 0 and 0, so it is shown as
    // 2.5.0 with build 0. Parts past the fourth are ignored.
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // One part that is not an integer, as in "1.x", turns the whole line into the error text.
        v[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return QStringLiteral("\\ Ошибка");
    }
    return QStringLiteral("Версия %1.%2.%3 компановка #%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

} // namespace console
