// The decoder as the workstation runs it: its state records, catalogue connection and
// event names, and what the archive window reads back.
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/testsupport/decoderworkstation.h"
#include "workstation/archives/workstationdecoder.h"
#include "workstation/core/workstationstate.h"

using namespace archives;
using archives::testing::DecoderWorkstation;
using archives::testing::TestDump;
using archives::testing::TestEvent;

// Runs one dump through a decoder built on a temporary workstation, then checks what comes back by
// three routes: the arguments the call fills, the facts kept in the decoder, and the events table
// on disk. The seeded event and the meter entry must be in place before decoding, because the
// expected texts are drawn from them. A second call on the same decoder covers a dump that does
// not exist.
TEST(WorkstationDecoder, DecodesWithTheWorkstationsDatabaseAndStateRecords)
{
    QTemporaryDir dir;
    DecoderWorkstation workstation(dir.path(), QStringLiteral("decoder-test"), QStringLiteral("3.0.0g"));
    QString error;
    ASSERT_TRUE(workstation.open({{5, QStringLiteral("Отказ"), QStringLiteral("ТС")}}, &error)) << error.toStdString();
    ws::WorkstationState &state = workstation.state;
    const ws::GlobalTables &tables = workstation.tables;
    // The list needs its one entry before shown[0] can be filled.
    state.meters.resize(1);
    state.meters.shown[0].Number = 12345;
    state.meters.shown[0].DeviceTypeName = QStringLiteral("ТЭМ-106");
    state.meters.shown[0].Street = QStringLiteral("Садовая");
    state.meters.shown[0].House = QStringLiteral("5");

    {
        // The inner block ends the decoder's life before that of the workstation whose state it
        // was given.
        WorkstationDumpDecoder decoder(state);
        TestDump dump;
        // 59 in the low nine bits agrees with the date expected below: 1 March 2019 is 59 days
        // after 1 January. In the event, 0x85 is 0x80 + 5, and 5 is the seeded event's code.
        dump.packedDate(uint16_t((20 << 9) | 59)).addEvent(TestEvent(5, 3, 21, 10, 0, 0, 1, 0x85));
        const QString path = dir.filePath(QStringLiteral("12345.dvz"));
        ASSERT_TRUE(dump.writeTo(path));
        // Starting from "0" shows that the call itself put 12345 here.
        QString number = QStringLiteral("0"), model;
        ASSERT_EQ(decoder.ConvertArchiveDump(path, dir.filePath(QStringLiteral("Temp")), number, model), 0)
            << decoder.lastReason().toStdString();
        EXPECT_EQ(number, QStringLiteral("12345"));
        EXPECT_EQ(model, QStringLiteral("ТЭМ-106"));   // sub-type 0: the meter list's type
        const ws::ArchiveDumpFacts facts = decoder.lastDumpFacts();
        EXPECT_EQ(facts.versionText, QByteArray("06.54"));
        // The same version as a number: 6 * 100 + 54.
        EXPECT_EQ(facts.firmwareVersion, 654);
        EXPECT_EQ(facts.firmwareDate, QDate(2019, 3, 1));
        const QString events = codepage::fromCp1251(DecodeFixture::fileBytes(tables.ArchiveTablePaths[EventsTableIndex]));
        EXPECT_TRUE(events.startsWith(QStringLiteral("* Счетчик: 12345 # Садовая 5\n"))) << events.toStdString();
        // The seeded catalogue names scheme 23; the event comes from Message_Dravel.
        EXPECT_TRUE(events.contains(QStringLiteral("\n* Схема: М[3зв] # 23\n")));
        EXPECT_TRUE(events.endsWith(QStringLiteral("05.03.21;10:00:00;1;Н;5;Отказ;ТС;1;\n")));

        // A text no dump would give, so any write by the failing call shows.
        QString keep = QStringLiteral("kept");
        EXPECT_EQ(decoder.ConvertArchiveDump(dir.filePath(QStringLiteral("none.dvz")), dir.path(), keep, model), 5);
        EXPECT_EQ(keep, QStringLiteral("kept"));
    }
}
