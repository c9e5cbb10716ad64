#include "workstation/app/archives/archiveswindowside.h"

#include "workstation/app/archives/archiveformstandin.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>

// The decoder the opening uses; until one is given, no dump can be opened.
struct ArchivesWindowSide::DecoderSlot : ws::ArchiveDecoderSeam {
    ws::ArchiveDecoderSeam *target = nullptr;
    int ConvertArchiveDump(const QString &dump, const QString &outDir, QString &number, QString &model) override
    {
        return target ? target->ConvertArchiveDump(dump, outDir, number, model) : 5;
    }
    ws::ArchiveDumpFacts lastDumpFacts() const override { return target ? target->lastDumpFacts() : ws::ArchiveDumpFacts{}; }
};

// The names of schemes and heat systems; until the scheme catalogue is given, the
// numeric code and the state record's system type.
struct ArchivesWindowSide::SchemeSlot : ws::ArchiveSchemeNames {
    explicit SchemeSlot(const ws::WorkstationState &s) : state(s) {}
    const ws::WorkstationState &state;
    ws::ArchiveSchemeNames *target = nullptr;
    QString SchemeCodeText(int code) override
    {
        if (target)
            return target->SchemeCodeText(code);
        return code < 0 || code >= 63 ? QStringLiteral("Нет") : QString::number(code);
    }
    QString HeatSystemTypeName(int number, int s, const QString &type, bool collector) override
    {
        if (target)
            return target->HeatSystemTypeName(number, s, type, collector);
        for (const ws::MeterState &m : state.meters.shown)
            if (!collector && m.Number == number && m.Nk.toInt() == s && m.DeviceTypeName == type)
                return m.SystemTypeName;
        return QStringLiteral("ТС%1").arg(s + 1);
    }
};

ArchivesWindowSide::ArchivesWindowSide(TForm1 &window, LinkAndMonitoring &link, ws::ExchangeSeam &exchange,
                                       ws::MonitoringSeam &monitoring)
    : QObject(&window), window_(window), link_(link), decoder_(std::make_unique<DecoderSlot>()),
      schemes_(std::make_unique<SchemeSlot>(window.state()))
{
    reading_ = std::make_unique<ws::ArchiveReadingRun>(window.state(), link.readingModel(), *this, exchange,
                                                       window.views());
    opening_ = std::make_unique<ws::ArchiveOpening>(window.state(), *this, *decoder_, *schemes_, monitoring,
                                                    window.views());
    hookActions();
}

ArchivesWindowSide::~ArchivesWindowSide() = default;

void ArchivesWindowSide::setDecoder(ws::ArchiveDecoderSeam *decoder)
{
    decoder_->target = decoder;
}

void ArchivesWindowSide::setSchemeNames(ws::ArchiveSchemeNames *names)
{
    schemes_->target = names;
}

void ArchivesWindowSide::hookActions()
{
    QAction *arhDatMy = window_.action(QStringLiteral("ArhDatMy"));
    arhDatMy->setEnabled(true);
    connect(arhDatMy, &QAction::triggered, this, [this] { opening_->ArhDatMyExecute(); });
    window_.action(QStringLiteral("OpenArh"))->setEnabled(true);
    connect(window_.action(QStringLiteral("Arhiv")), &QAction::triggered, this, [this] { reading_->ArhivExecute(); });
    QAction *all = window_.action(QStringLiteral("ArhivAll"));
    all->setCheckable(true);
    connect(all, &QAction::triggered, this, [this, all] {
        // The handler itself decides the check mark.
        all->setChecked(!all->isChecked());
        ArhivAllExecute();
    });
}

void ArchivesWindowSide::ArhivAllExecute()
{
    reading_->ArhivAllExecute();
    refreshReadingWindow();
}

void ArchivesWindowSide::OnArchiveProgressMessage(qint64 wParam, qint64 lParam)
{
    reading_->OnArchiveProgressMessage(wParam, lParam);
    refreshReadingWindow();
}

// ---- the windows of the reading run ----

void ArchivesWindowSide::setStatusText(int panel, const QString &text)
{
    window_.setStatusText(panel, text);
}

bool ArchivesWindowSide::isArhivAllChecked() const
{
    return window_.action(QStringLiteral("ArhivAll"))->isChecked();
}

void ArchivesWindowSide::setArhivAllChecked(bool on)
{
    window_.action(QStringLiteral("ArhivAll"))->setChecked(on);
}

bool ArchivesWindowSide::isArhivAllEnabled() const
{
    return window_.action(QStringLiteral("ArhivAll"))->isEnabled();
}

void ArchivesWindowSide::setArhivEnabled(bool on)
{
    window_.action(QStringLiteral("Arhiv"))->setEnabled(on);
}

void ArchivesWindowSide::showReadingWindow()
{
    link_.readingWindow()->showWindow();
}

void ArchivesWindowSide::refreshReadingWindow()
{
    if (TForm6 *w = link_.readingWindow())
        w->applyModel();
}

void ArchivesWindowSide::closeReadingWindow()
{
    link_.readingWindow()->close();
}

void ArchivesWindowSide::closeReadingWindowKeepingMinimized()
{
    const bool minimized = window_.isMinimized();
    if (minimized)
        window_.showNormal();
    closeReadingWindow();
    if (minimized)
        window_.showMinimized();
}

void ArchivesWindowSide::SizeOffExecute()
{
    link_.readingWindow()->SizeOffExecute();
}

void ArchivesWindowSide::setReadingCurrentRow(int row)
{
    link_.readingWindow()->applyModel();
    link_.readingWindow()->setCurrentRow(row);
}

bool ArchivesWindowSide::askPeriod(QString &from, QString &to)
{
    TForm18 dialog(&window_);
    if (dialog.exec() != 1)
        return false;
    from = dialog.fromText();
    to = dialog.toText();
    return true;
}

void ArchivesWindowSide::processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- the windows of the opening ----

QString ArchivesWindowSide::chooseArchiveFile(const QString &folder)
{
    QFileDialog dialog(&window_, QStringLiteral("Загрузить архив"), folder);
    dialog.setObjectName(QStringLiteral("OpenDialog3"));
    dialog.setNameFilters({QStringLiteral("Архивы Дравел (*.dvz *.DVZ)"), QStringLiteral("Архивы KM-5 (*.km5 *.KM5)"),
                           QStringLiteral("Архивы ТЭМ-106 (*.tem *.TEM)"),
                           QStringLiteral("Все архивы (*.dvz *.km5 *.tem *.DVZ *.KM5 *.TEM)")});
    dialog.setDefaultSuffix(QStringLiteral("dvz"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

std::unique_ptr<ws::ArchiveFormSeam> ArchivesWindowSide::createArchiveForm()
{
    return std::make_unique<TForm2>(&window_);
}
