#pragma once
// The collector logic's view for the main window: every call made on the worker thread
// is carried to the window's thread by a queued signal; a question waits for its answer
// until the window abandons its questions (it is going without a close).
#include "collector_reader/core/collectorview.h"

#include <QObject>

#include <atomic>

namespace collector {

class WindowView : public QObject, public CollectorView {
    Q_OBJECT
public:
    explicit WindowView(QObject *parent = nullptr);

    void log(const QString &line) override;
    void tableChanged() override;
    void cellChanged(Cell at, const QString &text) override;
    void setGaugeVisible(bool visible) override;
    // The run's progress moved (its listener, on the worker).
    void moveGauge(int position, int maximum);
    void setCaption(const QString &caption) override;
    void setFreeLabel(const QString &text) override;
    void setPorts(const QStringList &ports, int selected) override;
    void setSpeedIndex(int index) override;
    void setActions(const ActionStates &states) override;
    void readRunFinished(int kind, int meterNumber) override;
    Prompter::Answer ask(const QString &caption, const QString &text, Prompter::Icon icon,
                         Prompter::Buttons buttons) override;
    // From now on a question the window has not answered yet is answered "Cancel", so a
    // worker asking never waits for a window that waits for it.
    void abandonQuestions() { abandoned_ = true; }

Q_SIGNALS:
    void logged(const QString &line);
    void tableWasChanged();
    void cellWasChanged(Cell at, const QString &text);
    void gaugeShown(bool visible);
    void gaugeMoved(int position, int maximum);
    void captionChanged(const QString &caption);
    void freeLabelChanged(const QString &text);
    void portsChanged(const QStringList &ports, int selected);
    void speedIndexChanged(int index);
    void actionsChanged(bool read, bool stop, bool erase, bool select, bool netAddress);
    void runFinished(int kind, int meterNumber);

private:
    std::atomic<bool> abandoned_{false};
};

} // namespace collector
