/*
 * Builds a small modal-capable dialog from fixed text labels, a version line and an Ok button that
 * accepts the dialog; the layout and the widgets placed in it are owned by the dialog.
 */
#include "exchange/app/aboutbox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace exchange {

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе..."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Программа обмена")));
    layout->addWidget(new QLabel(QStringLiteral("с теплосчетчиками")));
    // QStringLiteral works on literals alone, so VELTRANO_VERSION has to expand to a quoted
    // string.
    auto *version = new QLabel(QStringLiteral("Версия: ") + QStringLiteral(VELTRANO_VERSION));
    version->setObjectName(QStringLiteral("Version"));
    layout->addWidget(version);
    layout->addWidget(new QLabel(QStringLiteral("Диспетчерская система учета тепла")));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace exchange
