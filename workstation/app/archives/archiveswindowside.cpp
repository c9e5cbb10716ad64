/*
 * Joins the archive commands of the main window to the objects that read, open, repair, merge and
 * batch-process archives, and supplies the windows those objects ask for. A menu action goes to
 * one of them, and the reading and opening objects call back here for status texts, file choices,
 * the period and the report form. The decoder and the source of volumes sit behind slots whose
 * target can be exchanged, so the objects built on them keep one reference throughout. The
 * constructor creates the parts in order of dependence and connects the menu last. After steps of
 * a reading run the reading window is brought up to date from its model.
 */
#include "workstation/app/archives/archiveswindowside.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/app/archives/batchdialog.h"
#include "workstation/app/archives/collectorbrowser.h"
#include "workstation/archives/collectoraction.h"
#include "workstation/archives/convertarchivedump.h"

#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/processingstatements.h"
#include "workstation/app/reports/statementpreview.h"
#include "workstation/reports/batchstateperiod.h"
#include "workstation/reports/catalogueschemes.h"
#include "workstation/reports/dumpreportfacts.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/progressgauge.h"
#include "workstation/archives/workstationdecoder.h"
#include "workstation/core/workstationstate.h"
#include "platform/clock.h"
#include "platform/programlauncher.h"
#include "workstation/core/schemecatalogue.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>
#include <climits>

// The decoder the opening uses; until one is given, no dump can be opened.
struct ArchivesWindowSide::DecoderSlot : ws::ArchiveDecoderSeam {
    // Not owned, and looked at on each call, so a new target takes effect with the next dump.
    // While it is null a conversion answers DecodeCannotOpen and the facts are default ones.
    ws::ArchiveDecoderSeam *target = nullptr;
    int ConvertArchiveDump(const QString &dump, const QString &outDir, QString &number, QString &model) override
    {
        return target ? target->ConvertArchiveDump(dump, outDir, number, model) : archives::DecodeCannotOpen;
    }
    ws::ArchiveDumpFacts lastDumpFacts() const override { return target ? target->lastDumpFacts() : ws::ArchiveDumpFacts{}; }
    QString lastReason() const override { return target ? target->lastReason() : QString(); }
};

// The last decoded dump as the scheme catalogue reads it.
class LastDumpFacts : public ws::DecodedDumpFacts {
public:
    // Keeps a reference and copies nothing: each question goes to the decoder again, so the
    // answers follow the latest dump without a refresh.
    explicit LastDumpFacts(const ws::ArchiveDecoderSeam &decoder) : decoder_(decoder) {}
    QDateTime DumpFirmwareDate() const override
    {
        const QDate date = decoder_.lastDumpFacts().firmwareDate;
        // A dump without a valid firmware date gives a null date and time; otherwise the time is
        // midnight of that day.
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    qint8 headerSchemeCode(int heatSystem) const override
    {
        // Scheme codes stand one to a heat system from header position 12: system 0 reads position
        // 12, system 3 position 15. The cast makes the value signed, so 0xFF arrives as -1. The
        // index is not checked here and must lie inside the header.
        return qint8(decoder_.lastDumpFacts().header[size_t(12 + heatSystem)]);
    }

private:
    const ws::ArchiveDecoderSeam &decoder_;
};

// The names of schemes and heat systems: the scheme catalogue's, which learns the
// facts of the last opened dump.
struct ArchivesWindowSide::SchemeSlot : ws::ArchiveSchemeNames {
    SchemeSlot(const ws::WorkstationState &state, const ws::ArchiveDecoderSeam &decoder)
        : facts(decoder), catalogue(state.connectionName, state.meters, &facts)
    {
    }
    // Must stay declared before catalogue, which receives its address: members are built in the
    // order of declaration and destroyed in reverse.
    LastDumpFacts facts;
    ws::SchemeCatalogue catalogue;
    QString SchemeCodeText(int code) override { return catalogue.SchemeCodeText(code); }
    QString HeatSystemTypeName(int number, int s, const QString &type, bool collector) override
    {
        return catalogue.HeatSystemTypeName(number, s, type, collector);
    }
};

// The volumes the collector action sees: the system's, unless another source is given.
struct ArchivesWindowSide::MediaSlot : ws::MediaSource {
    // Not owned and never tested for null by volumes, so it must be set before the first question.
    // The constructor points it at the system's source, and setMediaSource never leaves it null.
    ws::MediaSource *target = nullptr;
    QList<ws::MountedVolume> volumes() const override { return target->volumes(); }
};

// The main window is the QObject parent and so destroys this object. The decoder slot has to exist
// before the scheme slot, which holds a reference to it; the slot's target may be filled in later.
ArchivesWindowSide::ArchivesWindowSide(MainWindow &window, LinkAndMonitoring &link, ws::ExchangeSeam &exchange,
                                       ws::MonitoringSeam &monitoring)
    : QObject(&window), window_(window), link_(link), decoder_(std::make_unique<DecoderSlot>()),
      schemes_(std::make_unique<SchemeSlot>(window.state(), *decoder_)), monitoring_(monitoring)
{
    // The status bar's gauge: found when a decoding shows it (the start-up creates it).
    auto bar = [&window] { return window.progressGauge(); };
    // Each of the three callbacks asks the window for the bar anew and does nothing while there is
    // none, so decoding works without a status bar gauge as well.
    archives::PumpingProgress::Gauge gauge;
    gauge.show = [bar](qint64 maximum) {
        if (QProgressBar *b = bar()) {
            // QProgressBar counts in int, so larger totals are cut to INT_MAX: 5 000 000 000
            // becomes 2 147 483 647. The value below is cut in the same way and so never passes
            // the maximum for being too large for int.
            b->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
            b->setValue(0);
            b->setTextVisible(true);
            b->show();
        }
    };
    gauge.setValue = [bar](qint64 value) {
        if (QProgressBar *b = bar())
            b->setValue(int(std::min<qint64>(value, INT_MAX)));
    };
    gauge.hide = [bar] {
        if (QProgressBar *b = bar())
            b->hide();
    };
    gauge_ = std::make_unique<archives::PumpingProgress>(gauge, currentClock());
    // The decoder reports its progress through the gauge's work object, so the gauge is made
    // first.
    ownDecoder_ = std::make_unique<archives::WorkstationDumpDecoder>(window.state(), &gauge_->work());
    decoder_->target = ownDecoder_.get();
    // Window messages only, never user input, and nested a few levels at most.
    readingProgress_.setBreather([] { pumpPendingEvents(); });
    // This object is handed over as the windows of the reading run, which is why the status, check
    // mark and reading window methods below exist.
    reading_ = std::make_unique<ws::ArchiveReadingRun>(window.state(), link.readingModel(), *this, exchange,
                                                       window.views(), readingProgress_);
    // Gets the slots and not the decoder itself, so setDecoder also reaches an opening that
    // already exists.
    opening_ = std::make_unique<ws::ArchiveOpening>(window.state(), *this, *decoder_, *schemes_, monitoring,
                                                    window.views());
    reportSchemes_ = std::make_unique<reports::CatalogueReportSchemes>(schemes_->catalogue);
    // The batch dialog is made only on first use, so the period looks it up at each question and
    // gets null until then.
    batchPeriod_ = std::make_unique<reports::BatchStatePeriod>(
        [this]() -> const ws::BatchState * { return batch_ ? &batch_->state() : nullptr; });
    // Made at start: the period it offers is computed once.
    period_ = new PeriodDialog(window.state().settings.arhiv, &window);
    media_ = std::make_unique<ws::SystemMediaSource>();
    mediaSlot_ = std::make_unique<MediaSlot>();
    mediaSlot_->target = media_.get();
    // Made at start and kept while the workstation runs.
    browser_ = new CollectorBrowser(window.state(), &window);
    browser_->openDocument = [](const QString &path) { launcher::openDocument(path); };
    browser_->openDump = [this](const QString &dump, bool collector) { opening_->OpenDumpFile(dump, collector); };
    // The action reads volumes through the slot and passes what it found to the browser, which
    // therefore has to be created before the action can run.
    collector_ = std::make_unique<ws::CollectorAction>(window.state(), exchange, *mediaSlot_,
                                                       [this](const QStringList &items) { browser_->showOn(items); });
    // Connected last, because the handlers use the objects made above.
    hookActions();
}

// Defined here because the slot types are complete only in this file, and unique_ptr needs the
// complete type to delete them.
ArchivesWindowSide::~ArchivesWindowSide() = default;

// Null is accepted and means that no dump can be converted. Unlike setMediaSource, it does not
// fall back to the built-in decoder.
void ArchivesWindowSide::setDecoder(ws::ArchiveDecoderSeam *decoder)
{
    decoder_->target = decoder;
}

void ArchivesWindowSide::setMediaSource(ws::MediaSource *media)
{
    // Null puts the system's own volumes back.
    mediaSlot_->target = media ? media : media_.get();
}

void ArchivesWindowSide::showCollectorBrowser()
{
    browser_->showOn({});
}

void ArchivesWindowSide::hookActions()
{
    const MainActions &a = window_.commands();
    a.archiveProcessing->setEnabled(true);
    connect(a.archiveProcessing, &QAction::triggered, this, [this] { opening_->openArchiveProcessing(); });
    a.openArchive->setEnabled(true);
    a.mergeDumps->setEnabled(true);
    connect(a.mergeDumps, &QAction::triggered, this, &ArchivesWindowSide::mergeChosenDumps);
    a.collectorMedium->setEnabled(true);
    connect(a.collectorMedium, &QAction::triggered, this, [this] { collector_->browseCollectorMedium(); });
    a.batchProcessing->setEnabled(true);
    connect(a.batchProcessing, &QAction::triggered, this, &ArchivesWindowSide::runBatchProcessing);
    a.recoverArchive->setEnabled(true);
    connect(a.recoverArchive, &QAction::triggered, this, [this] { opening_->recoverArchiveDump(); });
    connect(a.archiveCurrent, &QAction::triggered, this, [this] { reading_->readSelectedMeterArchive(); });
    QAction *all = a.archiveAll;
    all->setCheckable(true);
    // Qt has already flipped the mark when triggered arrives. Flipping it back lets the reading
    // run see the state from before the click through isArhivAllChecked and set the new one
    // itself. setChecked does not emit triggered, so the handler is not entered again.
    connect(all, &QAction::triggered, this, [this, all] {
        // The handler itself decides the check mark.
        all->setChecked(!all->isChecked());
        toggleReadingAllMeters();
    });
}

void ArchivesWindowSide::toggleReadingAllMeters()
{
    reading_->toggleReadingAllMeters();
    refreshReadingWindow();
}

void ArchivesWindowSide::OnArchiveProgressMessage(qint64 wParam, qint64 lParam)
{
    // The run takes the message first, since the window is then redrawn from the model the run has
    // updated.
    reading_->OnArchiveProgressMessage(wParam, lParam);
    refreshReadingWindow();
}

void ArchivesWindowSide::quitQuestionAsked()
{
    reading_->quitQuestionAsked();
}

// A close is passed on at once, with no redraw. A refusal waits for the event loop, and because
// this object is the context of the queued call, the call is dropped if the object is destroyed
// first.
void ArchivesWindowSide::quitQuestionAnswered(bool closing)
{
    if (closing) {
        reading_->quitQuestionAnswered(true);
        return;
    }
    // What waited is said once the close has been turned down, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            reading_->quitQuestionAnswered(false);
            refreshReadingWindow();
        },
        Qt::QueuedConnection);
}

void ArchivesWindowSide::exchangeProgramGone()
{
    reading_->exchangeProgramGone();
    refreshReadingWindow();
}

// ---- the windows of the reading run ----

void ArchivesWindowSide::setStatusText(int panel, const QString &text)
{
    window_.setStatusText(panel, text);
}

bool ArchivesWindowSide::isArhivAllChecked() const
{
    return window_.commands().archiveAll->isChecked();
}

void ArchivesWindowSide::setArhivAllChecked(bool on)
{
    window_.commands().archiveAll->setChecked(on);
}

bool ArchivesWindowSide::isArhivAllEnabled() const
{
    return window_.commands().archiveAll->isEnabled();
}

void ArchivesWindowSide::setArhivEnabled(bool on)
{
    window_.commands().archiveCurrent->setEnabled(on);
}

void ArchivesWindowSide::showReadingWindow()
{
    link_.readingWindow()->showWindow();
}

void ArchivesWindowSide::refreshReadingWindow()
{
    // Accepts that there is no reading window, as messages and the quit answer are handled whether
    // or not it exists. The methods that show, close or collapse it use the pointer directly and
    // need the window to be there.
    if (ReadingWindow *w = link_.readingWindow())
        w->applyModel();
}

void ArchivesWindowSide::closeReadingWindow()
{
    link_.readingWindow()->close();
}

void ArchivesWindowSide::closeReadingWindowKeepingMinimized()
{
    // Read before anything changes, because showNormal clears the state. A minimized main window
    // is restored for the moment of closing and then minimized again, so the user finds it as it
    // was.
    const bool minimized = window_.isMinimized();
    if (minimized)
        window_.showNormal();
    closeReadingWindow();
    if (minimized)
        window_.showMinimized();
}

void ArchivesWindowSide::collapseReadingWindow()
{
    link_.readingWindow()->collapseReadingWindow();
}

void ArchivesWindowSide::setReadingCurrentRow(int row)
{
    // The rows are brought up to date first, so that the row to be selected is already in the
    // table.
    link_.readingWindow()->applyModel();
    link_.readingWindow()->setCurrentRow(row);
}

bool ArchivesWindowSide::askPeriod(QString &from, QString &to)
{
    // Only the result 1 counts as consent; with any other, from and to keep what the caller had in
    // them.
    if (period_->exec() != 1)
        return false;
    from = period_->fromText();
    to = period_->toText();
    return true;
}

// ---- the windows of the opening ----

namespace {

// The dump dialog of opening and merging: the three kinds and all of them.
QStringList dumpDialog(QWidget *parent, const QString &title, const QString &folder, bool several)
{
    QFileDialog dialog(parent, title, folder);
    dialog.setObjectName(QStringLiteral("OpenDialog3"));
    filedialogs::prepare(dialog);
    dialog.setNameFilters({QStringLiteral("Архивы Дравел (*.dvz *.DVZ)"), QStringLiteral("Архивы KM-5 (*.km5 *.KM5)"),
                           QStringLiteral("Архивы ТЭМ-106 (*.tem *.TEM)"),
                           QStringLiteral("Все архивы (*.dvz *.km5 *.tem *.DVZ *.KM5 *.TEM)")});
    dialog.setDefaultSuffix(QStringLiteral("dvz"));
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // A cancelled dialog gives an empty list, which the callers turn into an empty file name or
    // into no merge.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

QString ArchivesWindowSide::chooseArchiveFile(const QString &folder)
{
    const QStringList chosen = dumpDialog(&window_, QStringLiteral("Загрузить архив"), folder, false);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString ArchivesWindowSide::chooseDumpToRepair(const QString &folder)
{
    const QStringList chosen = dumpDialog(&window_, QStringLiteral("Восстановить архив"), folder, false);
    return chosen.isEmpty() ? QString() : chosen.first();
}

WorkProgress *ArchivesWindowSide::repairProgress()
{
    // The same work object the built-in decoder reports to, so a repair moves the same status bar
    // gauge.
    return &gauge_->work();
}

QStringList ArchivesWindowSide::chooseDumpsToMerge(const QString &folder)
{
    return dumpDialog(&window_, QStringLiteral("Объединить архив"), folder, true);
}

BatchDialog &ArchivesWindowSide::batchDialog()
{
    // Made on first use and then kept, so its state outlives one run and the steps are set only
    // once. Both steps go through opening_, which converts a dump and then shows its form for
    // printing.
    if (!batch_) {
        batch_ = new BatchDialog(window_.state(), monitoring_, &window_);
        batch_->steps.convert = [this](const QString &dump, const QString &out) {
            return opening_->ConvertForBatch(dump, out);
        };
        batch_->steps.print = [this] { return opening_->ShowArchiveFormBatch(false); };
        batch_->steps.resultTexts = window_.state().tables.ResultMessages;
    }
    return *batch_;
}

void ArchivesWindowSide::runBatchProcessing()
{
    batchDialog().exec();
}

void ArchivesWindowSide::mergeChosenDumps()
{
    const QStringList chosen = chooseDumpsToMerge(opening_->archiveFolder());
    // Nothing is merged after a cancel. The chosen files are put in merge order first, so the
    // order in which the user picked them does not matter.
    if (!chosen.isEmpty())
        ws::MergeArchiveDumps(ws::sortedForMerge(chosen), true);
}

std::unique_ptr<ws::ArchiveFormSeam> ArchivesWindowSide::createArchiveForm()
{
    // A new window for each call; the caller owns it. It holds a reference to reportSchemes_ and a
    // pointer to batchPeriod_, which belong to this object and must outlive it.
    auto form = std::make_unique<ArchiveProcessingWindow>(window_.state(), *reportSchemes_, &window_);
    form->setDumpFacts([this] {
        // Evaluated when the form asks, so a decoder exchanged meanwhile is noticed. The built-in
        // decoder offers its whole decode state; from another one only isSa94 is taken and the
        // remaining facts keep their defaults.
        if (decoder_->target == ownDecoder_.get())
            return reports::reportFactsOf(ownDecoder_->decodeState());
        reports::ReportDumpFacts facts;
        facts.isSa94 = decoder_->lastDumpFacts().isSa94;
        return facts;
    });
    form->setBatchPeriod(batchPeriod_.get());
    form->statementWindows()->previewWindow().runOptions = [this] { window_.runSettingsDialog(); };
    form->setReloader([this](const QString &path, const QString &number, const QString &model, bool collector) {
        return opening_->ReloadArchive(path, number, model, collector);
    });
    return form;
}
