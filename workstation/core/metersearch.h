#pragma once
// The meter search ("Широковещательный запрос") and the dialogue with a УС2 data
// collector, both run by the exchange program: the workstation asks, and its replies
// (WM_METER_SEARCH, WM_COLLECTOR) fill the archive reading window with the meter
// found or the collector's units and, when the operator wants it, start reading at
// once. A busy exchange program is asked again a bounded number of times, each after
// a short pause that does not block the window.
#include "workstation/core/readingwindowmodel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace ws {

struct WorkstationState;
class ExchangeSeam;
class ArchivesSeam;

// The windows the dialogue shows.
class MeterSearchHost {
public:
    virtual ~MeterSearchHost() = default;
    virtual void setStatusText(int panel, const QString &text) = 0;
    // Main window: "Всех счетчиков" (ArhivAll) checked, "Текущего счетчика" (Arhiv) off.
    virtual void listArchiveActions() = 0;
    // The reading window shows the model (and is shown; that sets ReadingWindowShown).
    virtual void showReadingWindow() = 0;
    // The reading window takes the model's changes.
    virtual void refreshReadingWindow() = 0;
    // ReadingWindow.collapseReadingWindow: collapsed to its tool bar, the row being read selected.
    virtual void collapseReadingWindow() = 0;
};

class MeterSearch : public QObject {
    Q_OBJECT
public:
    MeterSearch(WorkstationState &state, ReadingWindowModel &window, MeterSearchHost &host, ExchangeSeam &exchange,
                ArchivesSeam &archives, QObject *parent = nullptr);

    void broadcastMeterSearch();
    void OnSearchReplyMessage(qint64 wParam, qint64 lParam);
    void OnCollectorMessage(qint64 wParam, qint64 lParam);
    // RequestNextArchive: the archive of the reading list's row ReadListRow, asked by
    // the archive side.
    void RequestNextArchive();
    // The reading window's commands: read the marked rows one after the other (the
    // archive side's), delete the marked meters' archives on the collector, clear the
    // collector.
    void readArchives();
    void deleteMarkedCollectorArchives();
    void eraseCollectorMedium();

    // Busy replies: the pause before asking again and how often it is asked.
    static constexpr int BusyRetryDelayMs = 100;
    static constexpr int MaxBusyRetries = 300;
    int busyRetries() const { return busyRetries_; }
    // Tests ask again without the pause.
    void setRetryDelay(int ms) { retryTimer_.setInterval(ms); }
    QTimer &retryTimer() { return retryTimer_; }

    static const QString BusyGaveUpText;

private:
    void clearSearchFlags();
    void setUpFoundMeter(int family, qint64 number);
    void startReadingIfWanted();
    void showCollectorList();
    void retryLater(const std::function<void()> &again);
    void post(quint32 msg, qint64 wParam, qint64 lParam);

    WorkstationState &state_;
    ReadingWindowModel &window_;
    MeterSearchHost &host_;
    ExchangeSeam &exchange_;
    ArchivesSeam &archives_;
    QTimer retryTimer_;
    std::function<void()> retry_;
    int busyRetries_ = 0;
};

// "Дравел", "КМ-5", "ТЭМ-106" for the families 0, 1, 2; empty otherwise.
QString familyName(qint64 family);

} // namespace ws
