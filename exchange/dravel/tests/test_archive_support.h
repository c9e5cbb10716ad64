#pragma once
// Shared pieces of the archive-reading tests: an exchange context that records what
// the reader posts and shows, and a simulated Dravel meter with archives behind a
// network adapter on a UDP loopback front.
#include "exchange/dravel/archivereader.h"
#include "exchange/testsupport/recordingcontext.h"
#include "platform/prompter.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace archivetest {

using namespace exchange;

constexpr quint32 MeterNumber = 12345678;
constexpr quint32 AdapterNumber = 9000123;

using testsupport::Posted;
using testsupport::RecordingContext;

// A meter with two heat systems (scheme codes 12, 40, 63, 70) and small archives.
inline void fillSmallArchive(sim::DravelMeter &meter, sim::DravelArchive &archive)
{
    meter.setVersion("06.54");
    meter.setModel('B');
    meter.setFlashDate(25, 5, 16);
    const uint8_t codes[4] = {12, 40, 63, 70};
    for (int c = 0; c < 4; ++c) {
        sim::DravelHeatSystem s;
        s.schemeCode = codes[c];
        for (int g = 0; g < 3; ++g) {
            s.limits[size_t(g)].G[0] = float(c * 10 + g) + 0.5f;
            s.limits[size_t(g)].G[1] = float(c * 10 + g) + 100.25f;
        }
        for (size_t j = 0; j < s.integrators.size(); ++j) {
            s.integrators[j][0] = sim::floatBits(1000.0f * float(c + 1) + float(j));
            s.integrators[j][1] = sim::floatBits(0.125f * float(j));
        }
        meter.setHeatSystem(c, s);
        for (int j = 6; j <= 10; ++j)
            archive.setExtraTotal(c, j, float(c * 100 + j) + 0.75f, j == 6 ? 2.5f : 0.0f);
    }
    archive.setClock(QDateTime(QDate(2024, 3, 15), QTime(12, 30, 7)));
    archive.setRing(protocol::HourlySection, 30, 39);   // not full: N = 29, C = 30
    archive.setRing(protocol::DailySection, 50, 39);    // full: L = 39, C = 39
    archive.setRing(protocol::MonthlySection, 5, 23);
    archive.setRing(protocol::YearlySection, 1, 9);     // a single record
    archive.setEventStepMinutes(41);
    archive.setRing(protocol::EventSection, 45, 63);
    archive.setInvalidEventEvery(10);
}

// The small-archive meter (ring capacity `capacity`) behind its network adapter on
// `front`, which is started; false with *error when it cannot be.
inline bool serveSmallArchiveMeter(sim::UdpFront &front, int capacity, std::shared_ptr<sim::DravelMeter> &meter,
                                   std::shared_ptr<sim::DravelArchive> &archive, QString *error)
{
    meter = std::make_shared<sim::DravelMeter>(MeterNumber);
    archive = std::make_shared<sim::DravelArchive>(capacity);
    meter->setArchive(archive);
    fillSmallArchive(*meter, *archive);
    front.addDevice(std::make_shared<sim::NetworkAdapter>(AdapterNumber));
    front.addDevice(meter);
    return front.start(error);
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setPrompter(&prompts);
        meter = std::make_shared<sim::DravelMeter>(MeterNumber);
        archive = std::make_shared<sim::DravelArchive>(7);
        meter->setArchive(archive);
        fillSmallArchive(*meter, *archive);
        adapter = std::make_shared<sim::NetworkAdapter>(AdapterNumber);
        front = std::make_unique<sim::UdpFront>();
        front->addDevice(adapter);
        front->addDevice(meter);
        QString error;
        ASSERT_TRUE(front->start(&error)) << error.toStdString();

        ctx.folder = dir.path() + QLatin1Char('/');
        ctx.polling = [] { return false; };   // an archive reading runs with polling off
        LinkSettings &l = ctx.link_.settings;
        l.comPort = 0;
        l.ipProtocol = 0;
        l.ipAddress = QStringLiteral("127.0.0.1");
        l.networkPort = front->port();
        l.adapterNumber = int(AdapterNumber);
        ctx.link_.setUpNetworkPeer(l, true);
        reader = std::make_unique<dravel::DravelArchiveReader>(ctx);
    }
    void TearDown() override
    {
        reader.reset();
        front->stop();
        setPrompter(nullptr);
    }

    // A request from the workstation (no question asked), default options.
    void readFromWorkstation(int request = 0)
    {
        ctx.flags_.ArchivePending = true;
        ctx.link_.setUdpRemote(ctx.link_.settings.ipAddress, ctx.link_.settings.networkPort);
        reader->readArchive(qint32(MeterNumber), request);
        ctx.flags_.ArchivePending = false;
    }

    // The operator's own archive run (asked when the file exists).
    void readAsOperator(int request = 0)
    {
        ctx.link_.setUdpRemote(ctx.link_.settings.ipAddress, ctx.link_.settings.networkPort);
        reader->readArchive(qint32(MeterNumber), request);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    static QByteArray fileBytes(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray expected(const sim::ExpectedDumpOptions &o = {}) const
    {
        return sim::expectedDravelDump(*meter, *archive, o);
    }
    // Ring indexes of the record or event requests (command 15) of one section, in
    // the order sent: common parts only, or every event request (block: "b" + index).
    QStringList recordRequests(int section) const
    {
        QStringList out;
        const QString head = QStringLiteral("cmd/15/%1/").arg(section);
        for (const QString &name : meter->requestLog()) {
            if (!name.startsWith(head))
                continue;
            const QStringList b = name.mid(4).split(QLatin1Char('/'));   // 15 a lo hi sel 0
            const int index = b.at(2).toInt() | (b.at(3).toInt() << 8);
            const int selector = b.at(4).toInt();
            if (section == protocol::EventSection)
                out << (selector == 255 ? QStringLiteral("b%1").arg(index) : QString::number(index));
            else if (selector == 0)
                out << QString::number(index);
        }
        return out;
    }

    QTemporaryDir dir;
    ScriptedPrompter prompts;
    std::shared_ptr<sim::DravelMeter> meter;
    std::shared_ptr<sim::DravelArchive> archive;
    std::shared_ptr<sim::NetworkAdapter> adapter;
    std::unique_ptr<sim::UdpFront> front;
    RecordingContext ctx;
    std::unique_ptr<dravel::DravelArchiveReader> reader;
};

} // namespace archivetest
