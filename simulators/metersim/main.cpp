// metersim SCENARIO_FILE: runs the simulated devices a scenario describes until it is
// told to stop (SIGTERM or SIGINT), printing where each one listens.
#include "simulators/scenario.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: metersim SCENARIO_FILE\n");
    return 2;
}

int failure(const QString &text)
{
    std::fprintf(stderr, "metersim: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '-')
        return usage();

    // The fronts' threads inherit this mask, so the stop signals reach sigwait() below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const QString path = QFile::decodeName(argv[1]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QList<sim::DeviceSpec> specs;
    QString error;
    if (!sim::parseScenario(QString::fromUtf8(file.readAll()), specs, &error))
        return failure(path + QStringLiteral(": ") + error);
    sim::resolveLinks(specs, QFileInfo(path).absolutePath());

    sim::Simulation simulation;
    if (!simulation.start(specs, &error))
        return failure(error);
    for (const QString &line : simulation.startedLines())
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulation.stop();
    return 0;
}
