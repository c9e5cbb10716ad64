#pragma once
// The main window's archive side: the actions "Обработка архива", "Загрузить архив...",
// "Текущего счетчика" and "Всех счетчиков", the reading window's reading commands
// and the exchange program's progress messages, over the archive library's reading
// run and opening. It shows their windows: the reading window, the period window,
// the file dialog and the archive processing window.
#include "workstation/archives/archiveopening.h"
#include "workstation/archives/archivereading.h"
#include "workstation/core/seams/archives.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class LinkAndMonitoring;
class MainWindow;
class PeriodDialog;

namespace reports {
class BatchStatePeriod;
class CatalogueReportSchemes;
}
class CollectorBrowser;
class BatchDialog;

namespace archives {
class PumpingProgress;
class WorkstationDumpDecoder;
}

namespace ws {
class CollectorAction;
class ExchangeSeam;
class MediaSource;
class SystemMediaSource;
class MonitoringSeam;
}

class ArchivesWindowSide : public QObject,
                           public ws::ArchivesSeam,
                           public ws::ArchiveReadingHost,
                           public ws::ArchiveOpeningHost {
    Q_OBJECT
public:
    ArchivesWindowSide(MainWindow &window, LinkAndMonitoring &link, ws::ExchangeSeam &exchange,
                       ws::MonitoringSeam &monitoring);
    ~ArchivesWindowSide() override;

    ws::ArchiveReadingRun &reading() { return *reading_; }
    ws::ArchiveOpening &opening() { return *opening_; }
    // The decoder the opening uses (tests put in their own).
    void setDecoder(ws::ArchiveDecoderSeam *decoder);

    // ArchivesSeam
    void openArchiveDump() override { opening_->openArchiveDump(); }
    void StartAutoArchiveRead(int kind) override { reading_->StartAutoArchiveRead(kind); }
    // Its windows are made with this side, before the start-up ends.
    void createStartupWindows() override {}
    void OnArchiveProgressMessage(qint64 wParam, qint64 lParam) override;
    void quitQuestionAsked() override;
    void quitQuestionAnswered(bool closing) override;
    void exchangeProgramGone() override;
    void OnArchiveFileMessage(qint64 wParam, qint64 lParam) override { opening_->OnArchiveFileMessage(wParam, lParam); }
    int SendArchiveDateRange() override { return reading_->SendArchiveDateRange(); }
    void RequestNextArchive() override { reading_->RequestNextArchive(); }
    void readArchives() override { reading_->readArchives(); }
    void toggleReadingAllMeters() override;
    bool readingAllMeters() const override { return isArhivAllChecked(); }
    void pauseReading(bool nowChecked) override { reading_->pauseReading(nowChecked); }
    // The collector dialogue found no collector: the browser without a medium.
    void showCollectorBrowser() override;

    // ArchiveReadingHost
    void setStatusText(int panel, const QString &text) override;
    bool isArhivAllChecked() const override;
    void setArhivAllChecked(bool on) override;
    bool isArhivAllEnabled() const override;
    void setArhivEnabled(bool on) override;
    void showReadingWindow() override;
    void refreshReadingWindow() override;
    void closeReadingWindow() override;
    void closeReadingWindowKeepingMinimized() override;
    void collapseReadingWindow() override;
    void setReadingCurrentRow(int row) override;
    bool askPeriod(QString &from, QString &to) override;
    void openMeterArchive(int number, int kind) override { opening_->OpenMeterArchive(number, kind); }

    // "Пакетная обработка...": the batch dialog, made once and shown modally.
    void runBatchProcessing();
    BatchDialog &batchDialog();

    // The collector medium browser, made at start; "Чтение архива с УС2" shows it.
    CollectorBrowser &collectorBrowser() { return *browser_; }
    ws::CollectorAction &collectorAction() { return *collector_; }
    // The volumes the collector action looks at (tests put in their own).
    void setMediaSource(ws::MediaSource *media);

    // "Объединить файлы...": the chosen dumps merged into one.
    void mergeChosenDumps();
    // The dumps the operator chooses to merge; empty when cancelled.
    virtual QStringList chooseDumpsToMerge(const QString &folder);

    // ArchiveOpeningHost
    QString chooseArchiveFile(const QString &folder) override;
    QString chooseDumpToRepair(const QString &folder) override;
    WorkProgress *repairProgress() override;
    std::unique_ptr<ws::ArchiveFormSeam> createArchiveForm() override;

private:
    void hookActions();

    MainWindow &window_;
    LinkAndMonitoring &link_;
    struct DecoderSlot;
    struct SchemeSlot;
    std::unique_ptr<DecoderSlot> decoder_;
    // The workstation's own decoder on the status-bar gauge, used unless a test sets another.
    std::unique_ptr<archives::PumpingProgress> gauge_;
    std::unique_ptr<archives::WorkstationDumpDecoder> ownDecoder_;
    std::unique_ptr<SchemeSlot> schemes_;
    // The reading run's breath: pending window messages, no user input.
    WorkProgress readingProgress_;
    std::unique_ptr<ws::ArchiveReadingRun> reading_;
    std::unique_ptr<ws::ArchiveOpening> opening_;
    std::unique_ptr<reports::CatalogueReportSchemes> reportSchemes_;
    std::unique_ptr<reports::BatchStatePeriod> batchPeriod_;
    QPointer<PeriodDialog> period_;
    ws::MonitoringSeam &monitoring_;
    BatchDialog *batch_ = nullptr;
    std::unique_ptr<ws::SystemMediaSource> media_;
    struct MediaSlot;
    std::unique_ptr<MediaSlot> mediaSlot_;
    CollectorBrowser *browser_ = nullptr;
    std::unique_ptr<ws::CollectorAction> collector_;
};
