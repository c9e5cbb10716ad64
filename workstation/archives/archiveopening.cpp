/*
 * Locates a meter's dump file, has the decoder turn it into tables and hands the result to the
 * archive window as one filled structure. An opening settles meterNumber_, modelName_ and a path,
 * decodes and fills under a Busy guard, and shows a newly made window once that guard has ended; a
 * window already open is refilled through openForm_. The decoder may rewrite the number and model,
 * so windowFacts must run after the decoding it is to show. The batch calls build the same facts
 * without Busy, openForm_ or a modal window.
 */
#include "workstation/archives/archiveopening.h"

#include "platform/prompter.h"
#include "workstation/archives/archiveformseam.h"
#include "workstation/archives/dumprepair.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/objectlistcolumns.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <utility>

namespace ws {

namespace {

constexpr int kConfigurationTable = 33;

const QString kUnknownType = QStringLiteral("Неизвестный тип счетчика");
const QString kNotFound = QStringLiteral("Архив по данному счетчику не найден");

struct Kind {
    const char *extension;
    const char *model;
};
// The order matters to callers: OpenMeterArchive takes the index as its kind, 0 to 2, and
// ConvertForBatch uses entry 0.
const Kind kKinds[] = {{".dvz", "Дравел"}, {".km5", "КМ-5"}, {".tem", "ТЭМ-106"}};

void say(const QString &text)
{
    prompter().message(kApplicationTitle, text);
}

// The dump extension of an object's device type; empty for a type without archives.
QString extensionOfType(const QString &type)
{
    for (const char *dravelLike : {"Дравел", "Верилон-ВК", "SA94", "SA-94", "ВИС.Т"})
        if (type == QString::fromUtf8(dravelLike))
            return QStringLiteral(".dvz");
    if (type == QStringLiteral("КМ-5"))
        return QStringLiteral(".km5");
    if (type == QStringLiteral("ТЭМ-106"))
        return QStringLiteral(".tem");
    return QString();
}

// Little-endian 32-bit value at `at`, which must not exceed 252: the hex bytes 10 02 00 00 give
// 528. Each byte is widened before its shift, so a top byte above 127 does not run into a sign
// bit.
quint32 headerU32(const std::array<uint8_t, 256> &h, int at)
{
    return quint32(h[size_t(at)]) | quint32(h[size_t(at + 1)]) << 8 | quint32(h[size_t(at + 2)]) << 16
         | quint32(h[size_t(at + 3)]) << 24;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value % 100, 2, 10, QLatin1Char('0'));
}

// Header text from `at` up to its first zero byte.
QString headerText(const std::array<uint8_t, 256> &h, int at)
{
    QByteArray bytes;
    for (size_t i = size_t(at); i < h.size() && h[i] != 0; ++i)
        bytes.append(char(h[i]));
    return QString::fromLatin1(bytes);
}

// The order of the candidates is the order of preference; a folder of that name does not count,
// and an empty result means none was found.
QString firstExisting(const QStringList &candidates)
{
    for (const QString &path : candidates)
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

} // namespace

// Monitoring paused for the life of an opening, when it was running.
struct ArchiveOpening::Paused {
    explicit Paused(MonitoringSeam &m) : monitoring(m), paused(m.isRunning())
    {
        // Monitoring that was already stopped is left alone here and in the destructor, so an
        // opening does not start it.
        if (paused)
            monitoring.PauseMonitoring();
    }
    ~Paused()
    {
        if (paused)
            monitoring.resumeTimers();
    }
    MonitoringSeam &monitoring;
    bool paused;
};

// A decoding or a filling under way. When the outermost ends, a request put off
// meanwhile is posted to run once the current call has returned.
struct ArchiveOpening::Busy {
    // `outermost` is read from busy_ before the body sets it, so a nested guard knows that it is
    // not the one to clear the flag.
    explicit Busy(ArchiveOpening &o) : opening(o), outermost(!o.busy_) { opening.busy_ = true; }
    ~Busy()
    {
        if (!outermost)
            return;
        opening.busy_ = false;
        // The exchange empties putOff_, so one request runs once. Tying the call to context_ drops
        // it when the ArchiveOpening is destroyed first, since the stored lambda holds a bare
        // pointer to it.
        if (std::function<void()> request = std::exchange(opening.putOff_, nullptr))
            QTimer::singleShot(0, opening.context_.get(), std::move(request));
    }
    ArchiveOpening &opening;
    bool outermost;
};

ArchiveOpening::ArchiveOpening(WorkstationState &state, ArchiveOpeningHost &host, ArchiveDecoderSeam &decoder,
                               ArchiveSchemeNames &schemes, MonitoringSeam &monitoring, ViewsSeam &views)
    : state_(state), host_(host), decoder_(decoder), schemes_(schemes), monitoring_(monitoring), views_(views),
      context_(std::make_unique<QObject>())
{
}

ArchiveOpening::~ArchiveOpening() = default;

QString ArchiveOpening::paddedNumber(const QString &number)
{
    return number.rightJustified(6, QLatin1Char('0'));
}

QString ArchiveOpening::archiveFolder() const
{
    const QString stored = folderPart(state_.settings.names.Dvz);
    const QString folder = stored.isEmpty() ? QDir(state_.programDir).filePath(QStringLiteral("Arhiv"))
                                            : resolveModulePath(state_.programDir, stored);
    // cleanPath drops a trailing slash, so the one added here is single and callers can append a
    // file name directly.
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

QString ArchiveOpening::collectorFolder() const
{
    return QDir(state_.programDir).filePath(QStringLiteral("Arhiv/Sklavor")) + QLatin1Char('/');
}

QString ArchiveOpening::decodeFolder() const
{
    return state_.tempFolder();
}

int ArchiveOpening::decode(const QString &dump)
{
    // The number and model go in by reference, so afterwards the members may hold the dump's own
    // values rather than the caller's.
    const int result = decoder_.ConvertArchiveDump(dump, decodeFolder(), meterNumber_, modelName_);
    if (result != 0) {
        const QString reason = decoder_.lastReason();
        say(QStringLiteral("Архив %1 не загружен").arg(QDir::toNativeSeparators(dump))
            + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\n") + reason));
    }
    return result;
}

bool ArchiveOpening::putOffWhileBusy(std::function<void()> request)
{
    if (!busy_)
        return false;
    // A later request replaces one already waiting. The stored call starts again at its public
    // method and so passes the busy test anew.
    putOff_ = std::move(request);
    return true;
}

// openForm_ does not own the window. When one is created here the caller holds it and must pass it
// to showCreated, which clears openForm_ before the window is destroyed; dropping it earlier would
// leave the pointer dangling.
std::unique_ptr<ArchiveFormSeam> ArchiveOpening::fillWindow(bool collector)
{
    std::unique_ptr<ArchiveFormSeam> created;
    if (!openForm_) {
        created = host_.createArchiveForm();
        openForm_ = created.get();
    }
    openForm_->showDump(windowFacts(collector, false));
    return created;
}

void ArchiveOpening::showCreated(std::unique_ptr<ArchiveFormSeam> form)
{
    if (!form)
        return;
    // Blocks until the window is closed. An opening requested meanwhile finds openForm_ set and
    // refills this window instead of making a second one.
    form->showModal();
    openForm_ = nullptr;
}

void ArchiveOpening::showDump(const QString &dump, bool collector)
{
    std::unique_ptr<ArchiveFormSeam> created;
    {
        Busy busy(*this);
        // Taken before fillWindow, which may set openForm_ to a new window, so
        // prepareForAnotherDump and anotherDumpDone go to a window that was open beforehand.
        ArchiveFormSeam *open = openForm_;
        if (open)
            open->prepareForAnotherDump();
        const bool decoded = decode(dump) == 0;
        if (decoded)
            created = fillWindow(collector);
        if (open)
            open->anotherDumpDone(decoded);
    }
    state_.ArchiveReloaded = false;
    showCreated(std::move(created));
}

void ArchiveOpening::openArchiveProcessing()
{
    // Must come first: a decoding under way holds meterNumber_ and modelName_ by reference, and
    // overwriting them below would change its inputs.
    if (putOffWhileBusy([this] { openArchiveProcessing(); }))
        return;
    Paused paused(monitoring_);
    const int row = state_.settings.table.SlctRow;
    meterNumber_ = views_.objectListCell(Cell{row, objectcolumn::MeterNumber});
    modelName_ = views_.objectListCell(Cell{row, objectcolumn::MeterType});
    const QString extension = extensionOfType(modelName_);
    if (extension.isEmpty()) {
        say(kUnknownType);
        return;
    }
    const QString folder = archiveFolder();
    // Number 1234 of a КМ-5 is looked for as 1234.km5, then as 001234.km5.
    const QString dump =
        firstExisting({folder + meterNumber_ + extension, folder + paddedNumber(meterNumber_) + extension});
    if (dump.isEmpty()) {
        say(kNotFound);
        return;
    }
    showDump(dump, false);
}

bool ArchiveOpening::takeDumpName(const QString &path)
{
    const QFileInfo info(path);
    // Lower case makes 1234.DVZ match; a name without a suffix gives just "." and matches no kind.
    const QString extension = QLatin1Char('.') + info.suffix().toLower();
    // Without this an unknown extension would keep the model of the previous dump and pass the
    // test below.
    modelName_.clear();
    for (const Kind &k : kKinds)
        if (extension == QLatin1String(k.extension))
            modelName_ = QString::fromUtf8(k.model);
    if (modelName_.isEmpty() || info.suffix().isEmpty()) {
        say(kUnknownType);
        return false;
    }
    meterNumber_ = info.completeBaseName();
    return true;
}

void ArchiveOpening::openArchiveDump()
{
    Paused paused(monitoring_);
    const QString path = host_.chooseArchiveFile(archiveFolder());
    // The folder alone is searched, case-sensitively, so a file name containing Sklavor does not
    // make it a collector's dump.
    if (!path.isEmpty())
        OpenDumpFile(path, QFileInfo(path).path().contains(QLatin1String("Sklavor")));
}

void ArchiveOpening::OpenDumpFile(const QString &path, bool collector)
{
    // The path is captured by value, since the caller's string may be gone when the request runs.
    if (putOffWhileBusy([this, path, collector] { OpenDumpFile(path, collector); }))
        return;
    Paused paused(monitoring_);
    if (takeDumpName(path))
        showDump(path, collector);
}

void ArchiveOpening::recoverArchiveDump()
{
    Paused paused(monitoring_);
    const QString path = host_.chooseDumpToRepair(archiveFolder());
    if (path.isEmpty())
        return;
    if (!takeDumpName(path))
        return;
    say(archives::RepairArchiveDump(path, host_.repairProgress()).message);
}

void ArchiveOpening::OpenMeterArchive(int number, int kind)
{
    if (putOffWhileBusy([this, number, kind] { OpenMeterArchive(number, kind); }))
        return;
    Paused paused(monitoring_);
    if (kind < 0 || kind > 2) {
        say(kUnknownType);
        return;
    }
    const QString extension = QString::fromLatin1(kKinds[kind].extension);
    modelName_ = QString::fromUtf8(kKinds[kind].model);
    meterNumber_ = QString::number(number);
    const QString folder = collectorFolder();
    const QString padded = paddedNumber(meterNumber_);
    // Number 57 of kind 1 is tried as 57.km5, 000057.km5 and 000057/57.km5 in the collector
    // folder.
    const QString dump = firstExisting({folder + meterNumber_ + extension, folder + padded + extension,
                                        folder + padded + QLatin1Char('/') + meterNumber_ + extension});
    if (dump.isEmpty()) {
        say(kNotFound);
        return;
    }
    showDump(dump, true);
}

// Combines what the last decoding left in three places: the decoder's facts, the state's table
// paths, and the number and model members. With `batch` the header's own texts and counts are
// used, without the SA-94 and ВИС.Т substitutions.
ArchiveWindowFacts ArchiveOpening::windowFacts(bool collector, bool batch)
{
    const ArchiveDumpFacts facts = decoder_.lastDumpFacts();
    const auto &h = facts.header;
    const char letter = char(h[6]);
    ArchiveWindowFacts shown;
    // The window reads this decoding's tables from now on, whatever a later one writes.
    shown.tables = state_.tables.ArchiveTablePaths;
    shown.rows = facts.rows;
    shown.meterNumber = meterNumber_;
    shown.modelName = modelName_;
    if (batch) {
        shown.meterType = headerText(h, 0);
        shown.model = headerText(h, 6);
    } else if (letter == 'T') {
        shown.meterType = QStringLiteral("ВИС.Т");
    } else if (letter == 'A') {
        shown.meterType = facts.sa94TypeText;
    } else {
        // 'B', a KM-5 dump and any other: the model the decoder named, so a refilled
        // window never keeps the last dump's.
        shown.meterType = modelName_;
    }
    QString version = QString::fromLatin1(facts.versionText);
    // A valid date of 7 March 2019 is appended as " (07.03.19)", and from version 06.54 on.
    if (facts.firmwareVersion >= 654 && facts.firmwareDate.isValid())
        version += QStringLiteral(" (") + twoDigits(facts.firmwareDate.day()) + QLatin1Char('.')
                 + twoDigits(facts.firmwareDate.month()) + QLatin1Char('.') + twoDigits(facts.firmwareDate.year())
                 + QLatin1Char(')');
    if (letter == 'A' && !batch)
        version = facts.sa94ModelCodeText;
    shown.softwareVersion = version;
    shown.readDate = twoDigits(h[24]) + QLatin1Char('.') + twoDigits(h[25]) + QLatin1Char('.') + twoDigits(h[26]);

    // The header byte is read as signed, so 255 reaches SchemeCodeText as -1.
    shown.schemes[0] = facts.isSa94 && !batch ? QStringLiteral("ТС") : schemes_.SchemeCodeText(int8_t(h[12]));
    for (int s = 1; s < 4; ++s)
        shown.schemes[size_t(s)] = schemes_.SchemeCodeText(int8_t(h[size_t(12 + s)]));
    for (size_t s = 4; s < shown.schemes.size(); ++s)
        shown.schemes[s] = QStringLiteral("Нет");
    shown.hourlyCut = facts.truncatedMask & 1;
    shown.dailyCut = facts.truncatedMask & 2;
    shown.eventsCut = facts.truncatedMask & 4;

    const int number = meterNumber_.toInt();
    for (int s = 0; s < 4; ++s) {
        shown.heatSystemCaptions[size_t(s)] = schemes_.HeatSystemTypeName(number, s, modelName_, collector);
        shown.heatSystemNames[size_t(s)] = FindSystemName(state_.meters.shown, number, s, modelName_);
    }

    const quint32 hourly = headerU32(h, 36);
    const bool visT = letter == 'T' && h[7] == 0;
    const quint32 events = headerU32(h, 68);
    const quint32 maxEvents = quint32(state_.settings.arhiv.MaxCntErr);
    shown.hourlyRecords = hourly;
    // For this ВИС.Т the daily count is derived from the hourly one: 1000 hourly records give 41
    // days, the remainder dropped.
    shown.dailyRecords = visT && !batch ? hourly / 24 : headerU32(h, 44);
    shown.eventRecords = events > maxEvents ? maxEvents : events;
    shown.monthlyRecords = headerU32(h, 52);
    shown.yearlyRecords = headerU32(h, 60);

    QStringList config;
    const QString configPath = shown.tables[kConfigurationTable];
    // With no path, no file or a failed load the configuration keeps its default value.
    if (!configPath.isEmpty() && QFileInfo(configPath).isFile() && loadTableLines(configPath, config))
        shown.configuration = config;
    shown.monthsShown = state_.settings.form.OtchetMY;
    if (facts.isSa94 && !batch)
        shown.firstHeatSystemMode = facts.sa94ModeText;
    shown.batch = batch;
    return shown;
}

void ArchiveOpening::ShowArchiveForm(bool collector)
{
    std::unique_ptr<ArchiveFormSeam> created;
    {
        Busy busy(*this);
        created = fillWindow(collector);
    }
    state_.ArchiveReloaded = false;
    showCreated(std::move(created));
}

int ArchiveOpening::ReloadArchive(const QString &path, const QString &number, const QString &model, bool collector)
{
    std::unique_ptr<ArchiveFormSeam> created;
    int result = 0;
    {
        Busy busy(*this);
        meterNumber_ = number;
        modelName_ = model;
        // After a failure an open window is not refilled, and `created` stays null so that
        // showCreated does nothing.
        result = decode(path);
        if (result == 0)
            created = fillWindow(collector);
    }
    state_.ArchiveReloaded = false;
    showCreated(std::move(created));
    return result;
}

int ArchiveOpening::ConvertForBatch(const QString &dumpPath, const QString &outDir)
{
    meterNumber_ = QFileInfo(dumpPath).completeBaseName();
    modelName_ = QString::fromUtf8(kKinds[0].model);
    // Called directly instead of through decode(), so a failure opens no message box in the middle
    // of a batch and is left to the caller.
    return decoder_.ConvertArchiveDump(dumpPath, outDir, meterNumber_, modelName_);
}

int ArchiveOpening::ShowArchiveFormBatch(bool collector)
{
    // This window stays out of openForm_, so another opening does not refill it, and it is
    // destroyed on return.
    std::unique_ptr<ArchiveFormSeam> form = host_.createArchiveForm();
    form->showDump(windowFacts(collector, true));
    return form->RunBatchReports();
}

} // namespace ws
