#pragma once
// Shared pieces of the console tests: a view that records what the reader hands to
// the window, the console's sockets as a peer of the manual clock, and a reader
// harness that serves the simulated devices and awaits the reader for real, with bounds.
#include "console/core/connectdevice.h"
#include "console/core/consolelink.h"
#include "console/core/consolenet.h"
#include "console/core/consoleview.h"
#include "console/core/keyqueue.h"
#include "console/core/panelreaderthread.h"
#include "platform/clock.h"
#include "platform/testing/pumpuntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <memory>

namespace consoletest {

// Records every call; runs on the test's thread (QueuedConsoleView queues the reader's
// calls there).
class RecordingView : public console::ConsoleView {
public:
    QList<console::DisplayLines> lines;
    QList<console::ParamValues> params;
    QStringList events;   // "clear", "params", "table:<mode>:<address>", "number:<n>", "icon:<i>", ...

    void ShowLines(const console::DisplayLines &l) override
    {
        lines.append(l);
        events << QStringLiteral("lines:") + l.line1 + QLatin1Char('|') + l.line2;
    }
    void ShowParams(const console::ParamValues &v) override
    {
        params.append(v);
        events << QStringLiteral("params");
    }
    void ReportError(const QString &text) override { events << QStringLiteral("error:") + text; }
    void SetWindowIcon(int i) override { events << QStringLiteral("icon:%1").arg(i); }
    void ClearDisplay() override { events << QStringLiteral("clear"); }
    void ShowParamTable(console::ShownLineMode mode, const QString &address) override
    {
        static const char *names[] = {"RSCAN", "RS232", "other"};
        events << QStringLiteral("table:%1:%2").arg(QLatin1String(names[int(mode)]), address);
    }
    void ShowNumber(const QString &n) override { lastNumber = n; }
    void CloseLinkPanel() override { events << QStringLiteral("panel closed"); }

    bool showed(const QString &line1, const QString &line2 = QString()) const
    {
        for (const auto &l : lines) {
            if (l.line1 == line1 && (line2.isNull() || l.line2 == line2))
                return true;
        }
        return false;
    }
    int indexOf(const QString &event) const { return events.indexOf(event); }
    QString lastNumber;
};

// The console's sockets, served by the test's thread, as a peer a manual clock settles:
// a request handed to them has gone out, and a reply that came has been taken, before
// the time moves.
class NetPeer : public PeerActivity {
public:
    explicit NetPeer(const console::ConsoleNet &net) : net_(net) { addPeer(this); }
    ~NetPeer() override { removePeer(this); }
    NetPeer(const NetPeer &) = delete;
    NetPeer &operator=(const NetPeer &) = delete;
    void settle() override
    {
        // Bounded: a test's thread that runs no events fails on what it then sees.
        QElapsedTimer waited;
        waited.start();
        while (!net_.idle() && waited.elapsed() < 10000)
            QThread::usleep(200);
    }

private:
    const console::ConsoleNet &net_;
};

// One reader against the test's devices, its view calls run on the test's thread.
struct ReaderRun {
    console::ConsoleLink link;
    console::ConsoleNet net;
    RecordingView view;
    QObject context;
    console::QueuedConsoleView sync{view, &context};
    std::shared_ptr<console::DeviceNumber> number = std::make_shared<console::DeviceNumber>();
    std::unique_ptr<console::PanelReaderThread> reader;

    ReaderRun() { link.setNet(&net); }
    ~ReaderRun() { stop(); }

    void start(const console::ReaderSettings &settings)
    {
        number->set(settings.deviceNumber);
        reader = std::make_unique<console::PanelReaderThread>(link, sync, settings, number);
        reader->start(QThread::LowPriority);
    }
    // Ends the reader, running the test thread's events meanwhile and after.
    bool stop(int ms = 20000)
    {
        if (!reader)
            return true;
        reader->requestInterruption();
        const bool ended = pumpUntil([this] { return reader->isFinished(); }, ms);
        if (ended) {
            reader.reset();
            // The reader's last calls to the view, queued before it ended, reach it.
            QCoreApplication::processEvents();
        }
        return ended;
    }
    bool await(const std::function<bool()> &done, int ms = 20000) { return pumpUntil(done, ms); }
};

} // namespace consoletest
