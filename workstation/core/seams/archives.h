#pragma once
// What the workstation core asks of the archive side. The archive subsystem fills
// this in; NoArchives stands for none.
#include <QtGlobal>

namespace ws {

// What the archive period dialog answered.
enum ArchiveDatesAnswer : int { ArchiveDatesPosted = 0, ArchiveDatesCancelled = 4 };

class ArchivesSeam {
public:
    virtual ~ArchivesSeam() = default;
    // The archive windows created at start (reading window, collector medium
    // browser, folder dialog ...).
    virtual void createStartupWindows() = 0;
    // "Загрузить архив...": the open-archive dialog, run once at start when the
    // program was given an argument.
    virtual void openArchiveDump() = 0;

    // The automatic download: kind 1 hourly, 2 daily, 0 stop. The reading ends by
    // clearing WorkstationState::AutoDownloadRunning.
    virtual void StartAutoArchiveRead(int kind) = 0;
    // WM_ARCHIVE_READ from the exchange program: progress (lParam 1-5, wParam the
    // percent) or the final result (lParam 0, wParam the ArchiveReadResult).
    virtual void OnArchiveProgressMessage(qint64 wParam, qint64 lParam) = 0;
    // The quit question waits for the dispatcher: readings go on meanwhile, but no box
    // opens over the question. Answered: what waited is said, or dropped when the
    // program closes.
    virtual void quitQuestionAsked() = 0;
    virtual void quitQuestionAnswered(bool closing) = 0;
    // The exchange program has gone: a read in progress ends, as no result will come.
    virtual void exchangeProgramGone() = 0;
    // WM_ARCHIVE_FILE from the collector reader: dump kind and meter number (-1: none).
    virtual void OnArchiveFileMessage(qint64 wParam, qint64 lParam) = 0;
    // SendArchiveDateRange: the period dialog; posts WM_ARCHIVE_DATES and returns
    // ArchiveDatesPosted on OK, ArchiveDatesCancelled when cancelled.
    virtual int SendArchiveDateRange() = 0;
    // RequestNextArchive: asks the exchange program for the archive of the reading
    // list's row ReadListRow.
    virtual void RequestNextArchive() = 0;
    // The reading window's Read: the marked rows are read one after the other.
    virtual void readArchives() = 0;
    // The reading window's Stop (and "Всех счетчиков"): ends or closes the list run.
    virtual void toggleReadingAllMeters() = 0;
    // A list run of "Всех счетчиков" is open (its check mark is set).
    virtual bool readingAllMeters() const = 0;
    // The reading window's Pause after its check mark has toggled.
    virtual void pauseReading(bool nowChecked) = 0;
    // The collector medium browser CollectorBrowser, shown modally.
    virtual void showCollectorBrowser() = 0;
};

// A workstation without the archive side (a headless host, or a test that does not
// read archives): no archive window, and no read is asked for.
class NoArchives : public ArchivesSeam {
public:
    void createStartupWindows() override {}
    void openArchiveDump() override {}
    void StartAutoArchiveRead(int kind) override { (void)kind; }
    void OnArchiveProgressMessage(qint64 wParam, qint64 lParam) override { (void)wParam; (void)lParam; }
    void quitQuestionAsked() override {}
    void quitQuestionAnswered(bool closing) override { (void)closing; }
    void exchangeProgramGone() override {}
    void OnArchiveFileMessage(qint64 wParam, qint64 lParam) override { (void)wParam; (void)lParam; }
    int SendArchiveDateRange() override { return ArchiveDatesCancelled; }
    void RequestNextArchive() override {}
    void readArchives() override {}
    void toggleReadingAllMeters() override {}
    bool readingAllMeters() const override { return false; }
    void pauseReading(bool nowChecked) override { (void)nowChecked; }
    void showCollectorBrowser() override {}
};

} // namespace ws
