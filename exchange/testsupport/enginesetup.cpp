/*
 * Lets a test drive a real engine from outside: it prepares the folder and config, reaches the
 * engine's timers by object name, and hands messages straight to its dispatcher. MemoLines and
 * ShownState mirror what the engine signals, and see only what is emitted after they are
 * constructed.
 */
#include "exchange/testsupport/enginesetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

namespace testsupport {

exchange::EngineConfig engineConfigIn(const QString &folder, const QString &tail)
{
    const QString program = folder + QStringLiteral("/Program");
    // mkpath also creates missing parents and succeeds if the folder exists, so a test can ask for
    // the same folder twice.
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
    QTimer &timer = pollTimerOf(engine);
    // Restarting replaces the interval; a stopped timer is left alone, since start would switch it
    // on.
    if (timer.isActive())
        timer.start(3600000);
}

static QTimer &timerNamed(exchange::ExchangeEngine &engine, const char *name)
{
    // Searches direct children only, so the timer must already exist with the engine as its
    // parent.
    QTimer *timer = engine.findChild<QTimer *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(timer);
    return *timer;
}

QTimer &pollTimerOf(exchange::ExchangeEngine &engine)
{
    return timerNamed(engine, "Timer1");
}

QTimer &exportTimerOf(exchange::ExchangeEngine &engine)
{
    return timerNamed(engine, "Timer3");
}

MemoLines::MemoLines(exchange::ExchangeEngine &engine)
{
    // A direct connection runs the lambda inside the emit, so lines_ is current as soon as the
    // engine's call returns.
    connect(&engine, &exchange::ExchangeEngine::logLineAdded, this,
            [this](const QString &line) { lines_.append(line); }, Qt::DirectConnection);
    connect(&engine, &exchange::ExchangeEngine::logFirstLineDropped, this,
            [this] {
                // The dropped line may have been added before this object was connected, leaving
                // nothing here to remove.
                if (!lines_.isEmpty())
                    lines_.removeFirst();
            },
            Qt::DirectConnection);
}

ShownState::ShownState(exchange::ExchangeEngine &engine)
{
    connect(&engine, &exchange::ExchangeEngine::modeChanged, this, [this](int index) { mode = index; },
            Qt::DirectConnection);
    connect(&engine, &exchange::ExchangeEngine::trayStateChanged, this, [this](int state) { trayState = state; },
            Qt::DirectConnection);
}

QString MemoLines::text() const
{
    QString t;
    for (const QString &line : lines_)
        t += line + QStringLiteral("\r\n");
    return t;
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
    // `done` is tested before any events run and once more after the loop, so a condition met in
    // the last pass still counts. It is called repeatedly and must tolerate that.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace testsupport
