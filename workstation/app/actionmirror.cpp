#include "workstation/app/actionmirror.h"

#include <QAction>

void mirrorAction(QAction *item, QAction *source)
{
    item->setCheckable(source->isCheckable());
    item->setChecked(source->isChecked());
    item->setEnabled(source->isEnabled());
    QObject::connect(source, &QAction::toggled, item, &QAction::setChecked);
    QObject::connect(source, &QAction::enabledChanged, item, &QAction::setEnabled);
    // A checkable item has already flipped its own mark when `triggered` arrives; the
    // action's toggle sets it again, and a disabled action leaves it as the action's.
    QObject::connect(item, &QAction::triggered, source, [item, source] {
        source->trigger();
        item->setChecked(source->isChecked());
    });
}
