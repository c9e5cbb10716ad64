/*
 * Sets QT_NO_GLIB for this process; an existing value, even empty, stays.
 */
#include "platform/eventloop.h"

#include <QByteArray>
#include <QtGlobal>

void preferQtEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}
