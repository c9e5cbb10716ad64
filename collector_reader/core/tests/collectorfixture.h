#pragma once
// A sector collector on a pseudo-terminal mapped as COM3, and a reader session on it.
#include "collector_reader/core/collectorsession.h"
#include "collector_reader/core/collectorview.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "simulators/ptyfront.h"
#include "simulators/sectorcollector.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

// A view that can act when a cell shows a given text (a stop, a collector going quiet).
class HookedView : public collector::RecordingView {
public:
    std::function<void(int row, int column, const QString &text)> onCell;
    QStringList cellTexts;
    void cellChanged(int row, int column, const QString &text) override
    {
        RecordingView::cellChanged(row, column, text);
        cellTexts.append(text);
        if (onCell)
            onCell(row, column, text);
    }
};

class CollectorFixture : public ::testing::Test {
protected:
    static constexpr uint32_t CollectorNumber = 1122;

    void startCollector(int lineSpeed = 19200, int pageSize = 528, const QByteArray &version = "01.07")
    {
        collector_ = std::make_shared<sim::SectorCollector>(CollectorNumber, pageSize, version);
        front_ = std::make_unique<sim::PtyFront>(lineSpeed);
        front_->addDevice(collector_);
        QString error;
        ASSERT_TRUE(front_->start(&error)) << qPrintable(error);
        // Only COM3 exists here: the machine's own serial ports stay out of the search.
        for (int n = 1; n <= 255; ++n)
            ports_.set(n, QStringLiteral("/nonexistent/tty%1").arg(n));
        ports_.set(3, front_->slavePath());
        ASSERT_TRUE(dir_.isValid());
        setPrompter(&prompter_);
        progress_.setBreather([] { pumpPendingEvents(); });
    }

    void TearDown() override
    {
        session_.reset();
        if (front_)
            front_->stop();
        setPrompter(nullptr);
        setClock(nullptr);
    }

    collector::CollectorSession &session()
    {
        if (!session_)
            session_ = std::make_unique<collector::CollectorSession>(view_, progress_, ports_, dir_.path());
        return *session_;
    }

    // Connected through the start's search (9600 first, then the collector's speed).
    void connectAtStart()
    {
        session().startUp();
        ASSERT_TRUE(session().connected()) << qPrintable(view_.logLines.join('\n'));
    }

    QString dumpPath(const QString &name) const { return dir_.path() + QLatin1Char('/') + name; }

    QByteArray fileBytes(const QString &name) const
    {
        QFile f(dumpPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::shared_ptr<sim::SectorCollector> collector_;
    std::unique_ptr<sim::PtyFront> front_;
    ComPortMap ports_;
    QTemporaryDir dir_;
    HookedView view_;
    ScriptedPrompter prompter_;
    WorkProgress progress_;   // the run's cancel, as the window's Stop sets it
    std::unique_ptr<collector::CollectorSession> session_;
    // For tests whose outcome hangs on read time-outs against the collector's pauses.
    ManualClock manualClock_{QDateTime(QDate(2026, 12, 14), QTime(10, 0))};
};
