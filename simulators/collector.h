#pragma once
// A simulated УС2 data collector: it answers the version request as model 'F', tells
// the number and the network addresses of the units it polls, clears its Flash, and
// keeps a small file system (root, the maker's folder "DRAVEL", one folder per stored
// meter holding that meter's files) that the collector file commands walk and delete.
// The archives of its stored meters are answered on the collector's own line, as the
// meters' devices would answer them (the line normally runs at 57600).
#include "simulators/simulateddevice.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>

namespace sim {

class Us2Collector : public SimulatedDevice {
public:
    static constexpr char Model = 'F';
    static constexpr int ShortAnswer = 16;
    static constexpr int LongAnswer = 32;
    static constexpr int NameLength = 11;     // directory entry names, blank padded
    static constexpr uint8_t NoUnitsCommand = 0xFE;

    explicit Us2Collector(uint32_t number);

    QString kind() const override;

    void setVersion(const QByteArray &text);
    // The network addresses of the units it polls (at most 255). An empty list
    // answers the count request with command byte 0xFE.
    void setUnits(const QList<uint32_t> &addresses);
    QList<uint32_t> units() const;

    // A stored meter: the folder /DRAVEL/<name> with its files; `name` defaults to
    // the number with leading zeros to eight digits. `archive`, when given, answers
    // the requests addressed to the meter's number while its folder exists.
    void storeMeter(uint32_t meterNumber, const QStringList &files,
                    std::shared_ptr<SimulatedDevice> archive = nullptr,
                    const QString &folderName = QString());
    // A folder or file anywhere ("/DRAVEL/README" as a file, "/SYSTEM" as a folder).
    void addFolder(const QString &path);
    void addFile(const QString &path);

    // What the file system holds: folder paths and file paths, sorted.
    QStringList folders() const;
    QStringList files() const;
    bool flashCleared() const;   // a Flash clear request was obeyed
    int flashClears() const;

    // Scenario keys: version, units (addresses separated by commas or blanks),
    // meters (stored Dravel meters, each with one file "ARHIV.DAT" and a small archive).
    bool configure(const QMap<QString, QString> &settings, QString *error) override;

    // 16-byte frames, and the 32-byte collector file frames (command 127 with a text of
    // 8 or more characters, whose byte 13 is therefore not zero).
    int requestLength(const QByteArray &pending) const override;

protected:
    QByteArray answer(const QByteArray &request) override;

private:
    QByteArray frame(uint8_t command, int length) const;
    QByteArray versionAnswer() const;
    QByteArray unitsAnswer(uint8_t selector) const;
    QByteArray fileCommandAnswer(const QByteArray &request);
    QByteArray changeFolder(const QString &text);
    QByteArray nextEntry(const QString &text);
    QByteArray deleteFile(const QString &name);
    QByteArray deleteFolder(const QString &name);
    QByteArray entryAnswer(const QString &name) const;
    QByteArray endOfListing() const;
    void clearFlash();
    QString childPath(const QString &name) const;
    QStringList childFolders(const QString &folder) const;
    QStringList childFiles(const QString &folder) const;
    bool storedMeterAnswers(const QByteArray &request, QByteArray &out);

    struct StoredMeter {
        QString folder;  // full path
        std::shared_ptr<SimulatedDevice> archive;
    };

    QByteArray version_ = "01.20";
    QList<uint32_t> units_;
    QStringList folders_ = {QStringLiteral("/"), QStringLiteral("/DRAVEL")};
    QStringList files_;
    QString current_ = QStringLiteral("/");
    // The listing in progress: its pattern ("." or "*") and the next position.
    QString listingPattern_;
    int listingPosition_ = 0;
    QMap<uint32_t, StoredMeter> meters_;
    int flashClears_ = 0;
};

} // namespace sim
