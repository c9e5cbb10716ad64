#pragma once
// What the workstation core asks of the archive side. The archive subsystem fills
// this in; until then the defaults do nothing.
#include <QtGlobal>

namespace ws {

class ArchivesSeam {
public:
    virtual ~ArchivesSeam() = default;
    // The archive windows created at start (reading window, collector medium
    // browser, folder dialog ...).
    virtual void createStartupWindows() {}
    // "Загрузить архив...": the open-archive dialog, run once at start when the
    // program was given an argument.
    virtual void openArchiveDump() {}

    // The automatic download: kind 1 hourly, 2 daily, 0 stop. The reading ends by
    // clearing WorkstationState::AutoDownloadRunning.
    virtual void StartAutoArchiveRead(int kind) { (void)kind; }
    // WM_ARCHIVE_READ from the exchange program: progress (lParam 1-5, wParam the
    // percent) or the final result (lParam 0, wParam the ArchiveReadResult).
    virtual void OnArchiveProgressMessage(qint64 wParam, qint64 lParam) { (void)wParam; (void)lParam; }
    // The same message while a question holds it back: the status bar tells what it
    // says now; its whole handling (the result's box) comes when the question ends.
    virtual void showHeldArchiveProgress(qint64 wParam, qint64 lParam) { (void)wParam; (void)lParam; }
    // The exchange program has gone: a read in progress ends, as no result will come.
    virtual void exchangeProgramGone() {}
    // WM_ARCHIVE_FILE from the collector reader: dump kind and meter number (-1: none).
    virtual void OnArchiveFileMessage(qint64 wParam, qint64 lParam) { (void)wParam; (void)lParam; }
    // SendArchiveDateRange: the period dialog; posts WM_ARCHIVE_DATES and returns 0 on
    // OK, 4 when cancelled.
    virtual int SendArchiveDateRange() { return 4; }
    // RequestNextArchive: asks the exchange program for the archive of the reading
    // list's row ReadListRow.
    virtual void RequestNextArchive() {}
    // The reading window's Read: the marked rows are read one after the other.
    virtual void readArchives() {}
    // The reading window's Stop (and "Всех счетчиков"): ends or closes the list run.
    virtual void toggleReadingAllMeters() {}
    // A list run of "Всех счетчиков" is open (its check mark is set).
    virtual bool readingAllMeters() const { return false; }
    // The reading window's Pause after its check mark has toggled.
    virtual void pauseReading(bool nowChecked) { (void)nowChecked; }
    // The collector medium browser CollectorBrowser, shown modally.
    virtual void showCollectorBrowser() {}
};

} // namespace ws
