#pragma once
// The data collector the reader's window tests work with: number 1122 on a
// pseudo-terminal at 19200, a Dravel archive in a chain of two sectors and a KM-5
// archive in one, and the reader's sklavor.INI mapping it as COM3.
#include "simulators/ptyfront.h"
#include "simulators/sectorcollector.h"

#include <QFile>
#include <QString>
#include <memory>

struct CollectorScene {
    static constexpr uint32_t Number = 1122;
    std::shared_ptr<sim::SectorCollector> collector;
    std::unique_ptr<sim::PtyFront> front;

    bool start(uint32_t dravelMeter, uint32_t km5Meter, QString *error)
    {
        collector = std::make_shared<sim::SectorCollector>(Number);
        sim::SectorCollector::DravelArchiveSpec dravel;
        dravel.meter = dravelMeter;
        dravel.sectors = {0, 1};
        dravel.counts = {20, 6, 2, 1, 70};
        collector->addDravelArchive(dravel);
        sim::SectorCollector::Km5ArchiveSpec km5;
        km5.meter = km5Meter;
        km5.sector = 5;
        km5.counts = {8, 3, 1, 1, 4};
        km5.recordConfigurations = {{2, 5}};
        collector->addKm5Archive(km5);
        front = std::make_unique<sim::PtyFront>(19200);
        front->addDevice(collector);
        return front->start(error);
    }

    void stop()
    {
        if (front)
            front->stop();
    }

    // sklavor.INI in `programFolder`: COM3 is the collector's line, COM1 a port that is not there.
    bool writeIni(const QString &programFolder) const
    {
        QFile ini(programFolder + QStringLiteral("/sklavor.INI"));
        return ini.open(QIODevice::WriteOnly)
            && ini.write("[ComPorts]\r\nCOM1=/nonexistent/tty1\r\nCOM3=" + front->slavePath().toLocal8Bit() + "\r\n") > 0;
    }
};
