#include "exchange/testsupport/enginesetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

namespace testsupport {

exchange::EngineConfig engineConfigIn(const QString &folder, const QString &tail)
{
    const QString program = folder + QStringLiteral("/Program");
    QDir().mkpath(program);
    exchange::EngineConfig c;
    c.iniPath = program + QStringLiteral("/divivororur.INI");
    c.commandLineTail = tail;
    c.startFolder = folder;
    c.programFolder = program;
    c.traceFilePath = program + QStringLiteral("/trace.txt");
    return c;
}

void parkPollTimer(exchange::ExchangeEngine &engine)
{
    if (engine.pollTimer().isActive())
        engine.pollTimer().start(3600000);
}

void sendMessage(exchange::ExchangeEngine &engine, quint32 msg, qint64 w, qint64 l)
{
    winmsg::Message m;
    m.msg = msg;
    m.wParam = w;
    m.lParam = l;
    engine.dispatchMessage(m);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace testsupport
