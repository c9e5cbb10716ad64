// collector_reader_child <serial device> <work folder>: the reader's start and one
// reading run of every archive the collector on COM3 holds, as `sklavor` does them,
// without a window. Tests kill it in the middle of a run and start it again.
#include "collector_reader/core/collectorsession.h"
#include "collector_reader/core/collectorview.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: collector_reader_child <serial device> <work folder>\n");
        return 2;
    }
    ComPortMap ports;
    for (int n = 1; n <= 255; ++n)
        ports.set(n, QStringLiteral("/nonexistent/tty%1").arg(n));
    ports.set(3, args.at(1));
    collector::RecordingView view;
    WorkProgress progress;
    progress.setBreather([] { pumpPendingEvents(); });
    collector::CollectorSession session(view, progress, ports, args.at(2));
    session.startUp();
    if (!session.connected())
        return 1;
    session.table().toggleAllMarks();
    if (session.table().nextMarkedRow(0) == 0)
        session.table().toggleAllMarks();
    session.readMarkedArchives();
    return session.firstReadMeter().number > 0 ? 0 : 1;
}
