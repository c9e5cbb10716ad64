#pragma once
// Working the regional-system attributes dialog from the main window, offscreen: the
// workstation started with a heat system's list row selected, the dialog opened at a
// set moment and handed to the test in place of its modal run, and keys typed into
// its entries as the operator's keyboard sends them.
#include "platform/clock.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/regionalinfodialog.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <gtest/gtest.h>

// Starts the workstation, waits for its first monitoring pass and selects the first
// object-list row of `street` that carries a state record.
inline void startAndSelect(MainWindow &w, const QString &street)
{
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    const ws::ObjectList &list = w.mainViews().objectList();
    for (int r = 1; r < list.grid.rowCount(); ++r)
        if (list.grid.cell(Cell{r, 3}) == street && !list.grid.cell(Cell{r, 1}).isEmpty()) {
            w.mainViews().makeCellCurrent(Cell{r, 3});
            return;
        }
    FAIL() << "no row of " << street.toStdString();
}

// Runs "Информация для ВИС МВИТУ" with the clock at `now` (the next-post line is
// counted from it) and hands the open dialog to `work`.
inline void openInfoVisDialog(MainWindow &w, const QDateTime &now, const std::function<void(RegionalInfoDialog &)> &work)
{
    ManualClock clock(now);
    setClock(&clock);
    bool ran = false;
    w.infoVis().runDialog = [&](RegionalInfoDialog &d) {
        setClock(nullptr);
        ran = true;
        work(d);
    };
    w.commands().regionalInfo->trigger();
    setClock(nullptr);
    ASSERT_TRUE(ran);
}

// Each character of `keys` as one key press and release on `target`.
inline void typeKeys(QWidget *target, const QString &keys)
{
    for (const QChar c : keys) {
        const int key = c.unicode() < 0x80 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}
