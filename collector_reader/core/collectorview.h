#pragma once
// What the collector reader's logic shows: log lines, the meter table's changes, the
// progress gauge shown or hidden (its range and position are the run's WorkProgress),
// captions and boxes, and questions. The logic may run on a worker
// thread; the window's implementation carries every call over to its own thread.
#include "platform/prompter.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace collector {

// Enabled actions of the main window as the collector's state sets them.
struct ActionStates {
    bool read = false;
    bool stop = false;
    bool erase = false;
    bool select = false;
    bool netAddress = false;
    bool operator==(const ActionStates &o) const
    {
        return read == o.read && stop == o.stop && erase == o.erase && select == o.select
            && netAddress == o.netAddress;
    }
};

class CollectorView {
public:
    virtual ~CollectorView() = default;
    virtual void log(const QString &line) = 0;
    // The meter table changed: rows, cells or the hidden empty row.
    virtual void tableChanged() = 0;
    // One cell changed (progress and result texts while reading).
    virtual void cellChanged(int row, int column, const QString &text) = 0;
    virtual void setGaugeVisible(bool visible) = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void setFreeLabel(const QString &text) = 0;
    virtual void setPorts(const QStringList &ports, int selected) = 0;
    virtual void setSpeedIndex(int index) = 0;
    virtual void setActions(const ActionStates &states) = 0;
    // A reading run ended without a stop: the archive to name to the workstation
    // (kind 0 Dravel, 1 KM-5; both -1 when none was read completely).
    virtual void readRunFinished(int kind, int meterNumber) = 0;
    // A modal message box; returns the button pressed.
    virtual Prompter::Answer ask(const QString &caption, const QString &text,
                                 Prompter::Icon icon = Prompter::NoIcon,
                                 Prompter::Buttons buttons = Prompter::OkOnly) = 0;
};

// A view that keeps everything it is told and answers through prompter(): for tests
// and for running the logic without a window.
class RecordingView : public CollectorView {
public:
    QStringList logLines;
    int tableChanges = 0;
    int cellChanges = 0;
    bool gaugeVisible = false;
    QString caption;
    QString freeLabel;
    QStringList ports;
    int selectedPort = -1;
    int speedIndex = 0;
    ActionStates actions;
    QStringList messages;   // texts of the boxes shown, in order
    QList<QPair<int, int>> finishedRuns;

    void log(const QString &line) override { logLines.append(line); }
    void tableChanged() override { ++tableChanges; }
    void cellChanged(int, int, const QString &) override { ++cellChanges; }
    void setGaugeVisible(bool visible) override { gaugeVisible = visible; }
    void setCaption(const QString &c) override { caption = c; }
    void setFreeLabel(const QString &t) override { freeLabel = t; }
    void setPorts(const QStringList &p, int selected) override
    {
        ports = p;
        selectedPort = selected;
    }
    void setSpeedIndex(int index) override { speedIndex = index; }
    void setActions(const ActionStates &s) override { actions = s; }
    void readRunFinished(int kind, int meterNumber) override { finishedRuns.append({kind, meterNumber}); }
    Prompter::Answer ask(const QString &c, const QString &text, Prompter::Icon icon,
                         Prompter::Buttons buttons) override
    {
        messages.append(text);
        return prompter().message(c, text, icon, buttons);
    }
};

} // namespace collector
