// winmsg: the message bus from a shell, for scripts, demos and tests.
#include "tools/winmsg/winmsgcli.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return winmsgcli::run(QCoreApplication::arguments().mid(1));
}
