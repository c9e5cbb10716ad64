// The feed from a worker to a window: everything reported reaches the window in order,
// in batches, never sooner than its interval after the last one.
#include "platform/testing/pumpuntil.h"
#include "platform/windowfeed.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(WindowFeed, ReportsFromAWorkerArriveInOrderInFewBatches)
{
    QObject window;
    QList<WindowFeed::Batch> batches;
    WindowFeed feed(&window, 100000, [&](const WindowFeed::Batch &b) { batches.append(b); });
    // The first report after a quiet spell goes at once; everything after it waits for
    // the interval (here longer than the test), or for deliverNow.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        feed.appendLine(QStringLiteral("first"));
        for (int i = 0; i < 500; ++i)
            feed.appendLine(QString::number(i));
        feed.dropFirstLine();
        feed.dropFirstLine();
        feed.setText(QStringLiteral("1/2"));
        feed.setText(QStringLiteral("2/2"));
    }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(pumpUntil([&] { return !batches.isEmpty(); }, 5000));
    feed.deliverNow();
    QStringList lines;
    int dropped = 0;
    QString text;
    for (const WindowFeed::Batch &b : batches) {
        lines += b.lines;
        dropped += b.firstLinesDropped;
        if (b.textChanged)
            text = b.text;
    }
    ASSERT_EQ(lines.size(), 501);
    EXPECT_EQ(lines.first(), QStringLiteral("first"));
    EXPECT_EQ(lines.last(), QStringLiteral("499"));
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(text, QStringLiteral("2/2"));
    EXPECT_LE(batches.size(), 2);   // the first report alone, then the rest together
}

} // namespace
