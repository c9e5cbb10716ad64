#pragma once
// A simulated data collector that keeps meter archives in 32 flash sectors and
// describes them in a 256-byte EEPROM (use bytes, network addresses). It answers the
// collector sub-commands of command 127: version, flash status, EEPROM read and write,
// sector erase, select and read, and the speed switch (after which it answers only at
// the new speed). Dravel archives lie in a chain of sectors (528-byte pages only: the
// header does not fit a 264-byte page), KM-5 archives in one sector each.
// expectedDump() gives the dump file a reader must make of an archive, built from the
// layout rules, not by the reader's code.
#include "simulators/meteringstory.h"
#include "simulators/simulateddevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVector>
#include <array>
#include <memory>

namespace sim {

class SectorCollector : public SimulatedDevice {
public:
    static constexpr int SectorCount = 32;
    static constexpr int SectorBytes = 0x21000;

    struct Stamp {
        int day = 14, month = 12, year = 26, hour = 10, minute = 30, second = 15;
    };

    struct DravelArchiveSpec {
        uint32_t meter = 0;
        QList<int> sectors;                          // the chain, in reading order
        std::array<uint8_t, 4> schemeCodes{12, 63, 63, 63};
        std::array<uint32_t, 5> counts{};            // hourly, daily, monthly, yearly, events
        QByteArray version = "01.23";                // 5 characters
        char model = 'B';
        Stamp stamp;
        // Chain bytes as stored (empty: the sectors above, then 0xFF).
        QByteArray rawChain;
        // Valid: the records are the newest `counts` of a heating season from this day
        // to the stamp (DravelArchive::setSeason), fewer when the season has fewer.
        QDate season;
    };

    struct Km5ArchiveSpec {
        uint32_t meter = 0;
        int sector = 0;
        int configuration = 0;                       // sector byte 12
        std::array<uint32_t, 5> counts{};
        QByteArray version = "KM5.01";               // 6 characters
        Stamp stamp;
        // K[4] of record i (its configuration number); default: the archive's.
        QMap<int, int> recordConfigurations;
        // Valid: the records are the newest `counts` of a heating season from this day
        // to the stamp (heat system 0 of a MeteringStory seeded with the meter's number:
        // each record the amounts of its hours and their means), fewer when it has fewer.
        QDate season;
    };

    // pageSize 264 or 528; version "01.07" and later name the page size in the version reply.
    explicit SectorCollector(uint32_t number, int pageSize = 528, const QByteArray &version = "01.07");

    QString kind() const override;

    void addDravelArchive(const DravelArchiveSpec &spec);
    void addKm5Archive(const Km5ArchiveSpec &spec);
    // Marks the sector used in the EEPROM with the header of another sector (an archive
    // that shows as a second row of the same meter when its date differs).
    void setUseByte(int sector, uint8_t value);

    void setSectorSilent(int sector, bool silent);
    void setSectorNotNormal(int sector, bool notNormal);
    void setEraseFails(int sector, bool fails);
    // Version reply's byte 13 (from 01.07 on); flash-status byte (before).
    void setDensityCode(uint8_t code);
    void setFlashStatus(uint8_t status);

    QByteArray eeprom() const;
    void setEepromBytes(int offset, const QByteArray &bytes);
    QByteArray sectorBytes(int sector) const;
    QList<int> erasedSectors() const;                 // in the order of the erase requests
    QList<QPair<int, QByteArray>> eepromWrites() const;   // (offset, bytes written)
    int speedChanges() const;

    QByteArray expectedDump(uint32_t meter) const;

    // Scenario keys: version, page (264 or 528), dravel (meter number: an archive in
    // sectors 0 and 1), km5 (meter number: an archive in sector 5); season (dd.MM.yy),
    // stamp (dd.MM.yy HH:mm:ss) and dravel.schemes (four numbers): both archives tell a
    // heating season up to the stamp, the Dravel's in sectors 0 to 2; dravel.version (5
    // characters): the Dravel's version in its sector header (default 01.23).
    bool configure(const QMap<QString, QString> &settings, QString *error) override;

protected:
    QByteArray answer(const QByteArray &request) override;

private:
    QByteArray reply(int length, const QByteArray &payloadFrom5) const;
    QByteArray readSector(int length, int wordOffset) const;
    uint8_t *page(int sector, int pageNumber);
    void writeHead(uint8_t *p, uint32_t meter, const Stamp &stamp, const std::array<uint32_t, 5> &counts);
    QByteArray dravelExpected(const DravelArchiveSpec &spec) const;
    QByteArray km5Expected(const Km5ArchiveSpec &spec) const;
    QByteArray km5Entry(const Km5ArchiveSpec &spec, int section, uint32_t i) const;
    QByteArray km5SeasonEntry(const Km5ArchiveSpec &spec, int section, uint32_t i) const;

    const int pageSize_;
    QByteArray version_;
    uint8_t densityCode_;
    uint8_t flashStatus_;
    std::array<uint8_t, 256> eeprom_{};
    QVector<QByteArray> flash_;
    int selectedSector_ = 0;
    int selectedPage_ = 0;
    QSet<int> silent_, notNormal_, eraseFails_;
    QList<int> erased_;
    QList<QPair<int, QByteArray>> eepromWrites_;
    int speedChanges_ = 0;
    QList<DravelArchiveSpec> dravel_;
    QList<Km5ArchiveSpec> km5_;
    QMap<uint32_t, std::shared_ptr<const MeteringStory>> km5Seasons_;   // by meter
};

} // namespace sim
