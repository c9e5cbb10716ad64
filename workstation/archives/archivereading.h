#pragma once
// The archive reading requests: the workstation asks the exchange program to read a
// meter's archive into a dump file (one meter, a list of meters in the reading
// window, or all meters every hour or day) and follows the progress and results it
// posts back. Requests, stops and periods are posted, never sent: nothing here waits
// for the exchange program, and the state flags are the only coordination.
#include "platform/workprogress.h"
#include "workstation/core/readingwindowmodel.h"

#include <QString>
#include <functional>
#include <vector>

namespace ws {

struct WorkstationState;
class ExchangeSeam;
class ViewsSeam;

// The windows the reading run drives.
class ArchiveReadingHost {
public:
    virtual ~ArchiveReadingHost() = default;
    virtual void setStatusText(int panel, const QString &text) = 0;
    // The main window's actions "Всех счетчиков" (ArhivAll) and "Текущего счетчика" (Arhiv).
    virtual bool isArhivAllChecked() const = 0;
    virtual void setArhivAllChecked(bool on) = 0;
    virtual bool isArhivAllEnabled() const = 0;
    virtual void setArhivEnabled(bool on) = 0;
    // The reading window ReadingWindow: shown (stay on top), refreshed from the model,
    // closed, collapsed to its tool bar, its list's current row.
    virtual void showReadingWindow() = 0;
    virtual void refreshReadingWindow() = 0;
    virtual void closeReadingWindow() = 0;
    virtual void collapseReadingWindow() = 0;
    virtual void setReadingCurrentRow(int row) = 0;
    // The reading window closed with the workstation left as it was (a minimised
    // workstation is restored for the close and minimised again).
    virtual void closeReadingWindowKeepingMinimized() = 0;
    // PeriodDialog, the period window, shown modally: its two date texts; false when it
    // was not left with OK.
    virtual bool askPeriod(QString &from, QString &to) = 0;
    // OpenMeterArchive: the collector list's first meter read opened.
    virtual void openMeterArchive(int number, int kind) = 0;
};

class ArchiveReadingRun {
public:
    // `progress` gives the windows a breath where a pause waits for the operator.
    ArchiveReadingRun(WorkstationState &state, ReadingWindowModel &window, ArchiveReadingHost &host,
                      ExchangeSeam &exchange, ViewsSeam &views, WorkProgress &progress);

    // "Текущего счетчика": the selected object's archive.
    void readSelectedMeterArchive();
    // "Всех счетчиков": a toggle that starts the list or ends it.
    void toggleReadingAllMeters();
    // The period asked and posted (WM_ARCHIVE_DATES): 0 sent, 4 cancelled.
    int SendArchiveDateRange();
    // The archive of the reading list's row ReadListRow. False when no request went
    // out (exchange program missing, unknown type); in a run the row then shows why
    // and the run goes on with the next marked row.
    bool RequestNextArchive();
    // WM_ARCHIVE_READ from the exchange program.
    void OnArchiveProgressMessage(qint64 wParam, qint64 lParam);
    // The quit question waits for the dispatcher: results are taken and a run goes on,
    // but what a box would say (a single read's result, a run's end) waits until the
    // question is answered, and is dropped when the program closes.
    void quitQuestionAsked() { quitQuestionOpen_ = true; }
    void quitQuestionAnswered(bool closing);
    // The exchange program has gone: the read in progress ends with ExchangeGoneText,
    // and a run records it on its remaining rows without starting another program.
    void exchangeProgramGone();
    // The automatic download: 0 stop, 1 hourly, 2 daily.
    void StartAutoArchiveRead(int mode);
    // The reading window's Read and Pause (after the check mark has toggled).
    void readArchives();
    void pauseReading(bool nowChecked);
    bool finishCurrentFirst() const { return finishCurrentFirst_; }

    // The list of all meters not switched off, each meter and type once.
    void FillReadingList(const QString &caption);

    // Texts the operator sees.
    static QString progressText(qint64 section, qint64 percent);   // empty: not a section
    static QString resultText(qint64 result);                      // empty: no text
    static const QString ExchangeGoneText;
    static const QString NotReadText;   // a row this run does not read

private:
    // The result of the request out, as its text.
    void takeResult(const QString &text);
    bool requestRow(QString *refusal);
    void stepAfterResult(QString text);
    void endRun();
    // No request outstanding any more: the status bar's reading text goes.
    void endReadingStatus();
    void resetReadingActions();
    void undoArhivAllToggle();
    void stopList();
    void post(quint32 msg, qint64 wParam, qint64 lParam);
    void setRowState(int row, const QString &text);
    bool runInProgress() const;
    // A run starts: marked rows lose the last run's result, the others say they are not
    // read; a run ends: rows it never reached say so.
    void clearRowsForRun();
    void markRowsNotReached();
    // Now, or once the quit question is answered.
    void whenNoQuestionWaits(std::function<void()> step);

    WorkstationState &state_;
    ReadingWindowModel &window_;
    ArchiveReadingHost &host_;
    ExchangeSeam &exchange_;
    ViewsSeam &views_;
    WorkProgress &progress_;
    bool finishCurrentFirst_ = false;
    // The list's run has come to its end: closing the list stops nothing, so it asks
    // nothing.
    bool listRunEnded_ = false;
    bool resultAwaited_ = false;   // a request was posted and its result has not come
    bool quitQuestionOpen_ = false;
    std::vector<std::function<void()>> afterQuestion_;
};

// The family of a device type for an archive request: "Дравел" and "Верилон-ВК" 0,
// "КМ-5" 1; -1 for every other type (ТЭМ-106 archives are not read).
int archiveFamilyOf(const QString &deviceType);

} // namespace ws
