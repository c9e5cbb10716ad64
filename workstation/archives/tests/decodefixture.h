/*
 * Writes a dump into a temporary folder, runs the real conversion on it, and cuts the tables it
 * leaves into rows and keys that tests can compare. A test fills the scheme rows and the meter
 * list first, because the conversion is given them through the context. Both ways of decoding use
 * the same dump path, output folder and state object, so a second decoding in one fixture
 * overwrites the first dump and is handed the state the first one left.
 */
#pragma once
// A decoding in a temporary folder with the test's scheme rows and meter list.
#include "platform/codepage.h"
#include "printers.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/decodestate.h"
#include "workstation/archives/testsupport/fakeschemes.h"
#include "workstation/archives/testsupport/testdump.h"
#include "workstation/core/globaltables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The data rows of a table (from line 8), without the last empty line.
inline QList<QByteArray> tableDataLines(const QByteArray &table)
{
    QList<QByteArray> lines = table.split('\n');
    // Splitting text that ends in a line feed yields one empty element at the end. Just that one
    // is dropped, so a blank line before it still counts as a row.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(8);
}

// "date;time" of each data row.
inline QStringList tableRowKeys(const QByteArray &table)
{
    QStringList keys;
    for (const QByteArray &line : tableDataLines(table)) {
        const QList<QByteArray> f = line.split(';');
        keys << codepage::fromCp1251(f.value(0) + ';' + f.value(1));
    }
    return keys;
}

struct DecodeFixture {
    QTemporaryDir dir;
    ws::GlobalTables tables;
    archives::testing::FakeSchemes schemes;
    std::vector<ws::MeterState> meters;
    archives::ArchiveDecodeState state;
    archives::ArchiveDecodeContext context{tables, schemes};

    DecodeFixture()
    {
        ws::InitMainTables(tables);
        context.ProgramVersionText = QStringLiteral("3.0.0g");
        // The context gets the address of the list, so meters added after construction are seen by
        // the next decoding.
        context.meters = &meters;
    }

    QString dumpPath() const { return dir.filePath(QStringLiteral("12345.dvz")); }
    QString outDir() const { return dir.filePath(QStringLiteral("Temp")); }

    archives::DecodeResult decode(const archives::testing::TestDump &dump)
    {
        EXPECT_TRUE(dump.writeTo(dumpPath()));
        return archives::ConvertArchiveDump(state, context, dumpPath(), outDir());
    }
    archives::DecodeResult decodeBytes(const QByteArray &bytes)
    {
        QFile f(dumpPath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // QFile buffers its writes, so the file is closed before the conversion opens the same
        // path.
        f.close();
        return archives::ConvertArchiveDump(state, context, dumpPath(), outDir());
    }

    void addMeter(int number, const QString &type, const QString &street, const QString &house)
    {
        ws::MeterState m;
        m.Number = number;
        m.DeviceTypeName = type;
        m.Street = street;
        m.House = house;
        meters.push_back(m);
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        // The marker keeps a table that can't be opened apart from one that exists but is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Expected text written in UTF-8 here, compared as the code page 1251 bytes.
    static QByteArray cp1251(const char *utf8) { return codepage::toCp1251(QString::fromUtf8(utf8)); }
};
