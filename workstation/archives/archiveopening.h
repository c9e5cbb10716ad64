#pragma once
// Opening a meter's archive: the dump of the selected object, a dump chosen in a file
// dialog, or a meter's dump in the collector archive folder is decoded into the
// program's Temp folder and shown in the archive processing window (or printed in a
// batch without showing it). Monitoring stands still around the whole opening.
#include "platform/workprogress.h"
#include "workstation/archives/decodedtables.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace ws {

struct WorkstationState;
struct ArchiveWindowFacts;
class ArchiveFormSeam;
class MonitoringSeam;
class ViewsSeam;

// What the window needs of the last decoding.
struct ArchiveDumpFacts {
    std::array<uint8_t, 256> header{};
    uint8_t truncatedMask = 0;      // 1 hourly, 2 daily, 4 events cut off by the end of the file
    bool isSa94 = false;
    QByteArray versionText;         // header bytes 16..20 up to the first zero byte
    int firmwareVersion = 0;        // 06.55 gives 655
    QDate firmwareDate;             // the packed date's day, month and year; null when 0
    QString sa94TypeText;           // the SA-94 configuration's type text
    QString sa94ModelCodeText;
    QString sa94ModeText;           // the SA-94 mode text
    archives::DecodedRows rows;     // the typed rows of the record tables it wrote
};

// The dump decoder as the opening uses it.
class ArchiveDecoderSeam {
public:
    virtual ~ArchiveDecoderSeam() = default;
    // ConvertArchiveDump into `outDir`: 0 when decoded. `number` and `model` are the
    // opener's texts; the decoder may replace them with the dump's own.
    virtual int ConvertArchiveDump(const QString &dumpPath, const QString &outDir, QString &number,
                                   QString &model) = 0;
    virtual ArchiveDumpFacts lastDumpFacts() const = 0;
    // Why the last decoding failed, one line; empty when it did not say.
    virtual QString lastReason() const = 0;
};

// The scheme catalogue's names as the window's rows show them.
class ArchiveSchemeNames {
public:
    virtual ~ArchiveSchemeNames() = default;
    virtual QString SchemeCodeText(int code) = 0;
    virtual QString HeatSystemTypeName(int number, int heatSystem, const QString &deviceType, bool collector) = 0;
};

class ArchiveOpeningHost {
public:
    virtual ~ArchiveOpeningHost() = default;
    // OpenDialog3 "Загрузить архив" in `folder`: the chosen path, empty when cancelled.
    virtual QString chooseArchiveFile(const QString &folder) = 0;
    // A new archive processing window; the period window, the preview and the
    // report methods are the window's.
    virtual std::unique_ptr<ArchiveFormSeam> createArchiveForm() = 0;
    // The same dialog titled "Восстановить архив".
    virtual QString chooseDumpToRepair(const QString &folder) = 0;
    // The status-bar gauge a repair moves; null when there is none.
    virtual WorkProgress *repairProgress() = 0;
};

class ArchiveOpening {
public:
    ArchiveOpening(WorkstationState &state, ArchiveOpeningHost &host, ArchiveDecoderSeam &decoder,
                   ArchiveSchemeNames &schemes, MonitoringSeam &monitoring, ViewsSeam &views);
    ~ArchiveOpening();

    void openArchiveProcessing();
    void openArchiveDump();
    // "Восстановить архив...": a repaired copy of a chosen dump beside it.
    void recoverArchiveDump();
    void OpenMeterArchive(int number, int kind);
    // A dump file named by its meter (".dvz", ".km5", ".tem") decoded and shown; with
    // `collector` its heat systems are named by their scheme codes.
    void OpenDumpFile(const QString &path, bool collector);
    void OnArchiveFileMessage(qint64 wParam, qint64 lParam) { OpenMeterArchive(int(lParam), int(wParam)); }
    // The last decoding shown: refilled into the open processing window (there is one
    // at a time), else in a new one shown modally.
    void ShowArchiveForm(bool collector);
    // "Загрузить архив..." of the open window, which has stored its settings already:
    // decodes the dump with the number and model the window took from its name and
    // refills the window; the decoder's result (a failure is said, naming the dump).
    int ReloadArchive(const QString &path, const QString &number, const QString &model, bool collector);
    int ShowArchiveFormBatch(bool collector);
    // A batch's dump decoded into `outDir` as the dump of its file name's meter; the
    // decoder's result (0: decoded).
    int ConvertForBatch(const QString &dumpPath, const QString &outDir);

    // Folders: the archive folder ([Names] Dvz), the collector's and the decode folder.
    QString archiveFolder() const;
    QString collectorFolder() const;
    QString decodeFolder() const;
    // The meter's number padded with "0" to six characters (longer numbers as they are).
    static QString paddedNumber(const QString &number);

private:
    struct Paused;
    struct Busy;
    // The decoder's result; a failure is said, naming the dump and the decoder's reason.
    int decode(const QString &dump);
    // A found dump decoded and shown: loaded into the open window when there is one
    // (which stays on its own dump when the decoding fails), else in a new window.
    void showDump(const QString &dump, bool collector);
    // The open window filled, or a new one made and filled (returned: the caller shows
    // it with showCreated once nothing is under way any more).
    std::unique_ptr<ArchiveFormSeam> fillWindow(bool collector);
    void showCreated(std::unique_ptr<ArchiveFormSeam> form);
    // A request that comes while a dump is decoded or a window filled (both let window
    // messages run) waits until that ends; true when it was put off.
    bool putOffWhileBusy(std::function<void()> request);
    // Model and number of a chosen dump by its extension; says "Неизвестный тип
    // счетчика" and gives false for any other.
    bool takeDumpName(const QString &path);
    // What the window shows of the last decoding.
    ArchiveWindowFacts windowFacts(bool collector, bool batch);

    WorkstationState &state_;
    ArchiveOpeningHost &host_;
    ArchiveDecoderSeam &decoder_;
    ArchiveSchemeNames &schemes_;
    MonitoringSeam &monitoring_;
    ViewsSeam &views_;
    ArchiveFormSeam *openForm_ = nullptr;   // the window shown, refilled by a reload
    bool busy_ = false;                     // a decoding or a filling runs
    std::function<void()> putOff_;          // the latest request that came meanwhile
    std::unique_ptr<QObject> context_;      // owns the posted run of a put-off request
    QString meterNumber_;                   // ArchiveMeterNumber
    QString modelName_;                     // ArchiveModelName
};

} // namespace ws
