// The console's settings file: every key read back as written, and a full file written
// back unchanged, byte for byte.
#include "console/core/consolesettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace console;

namespace {

// An unreadable or missing file gives an empty array, so comparing it with the non-empty expected
// text still fails the test.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so the bytes are on disk before the caller loads
// them. ASSERT_TRUE needs a void function and leaves only this helper, not the test that called
// it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ConsoleSettingsFile, AFullFileWrittenBackIsTheSameFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarvimonel.INI");
    // protocol has to be 0 here: its value is not read back, so protocol=5 would be saved as 0 and
    // break the byte comparison.
    const QByteArray full = "[Ports]\r\nnPort=2\r\nBoudrate=3\r\nprotocol=0\r\nIPadr=127.0.0.9\r\nTcpPort=4005\r\n"
                            "\r\n[Panels]\r\nTabl=1\r\nConnect=1\r\n";
    writeBytes(path, full);
    ConsoleSettings s;
    QString error;
    ASSERT_TRUE(LoadSettings(path, s, &error)) << error.toStdString();
    EXPECT_EQ(s.nPort, 2);
    EXPECT_EQ(s.Boudrate, 3);
    EXPECT_EQ(s.IPadr, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(s.TcpPort, 4005);
    EXPECT_TRUE(s.Tabl);
    EXPECT_TRUE(s.Connect);
    // Into a new file and over the file itself (with the port map it also holds).
    const QString fresh = dir.filePath("new.INI");
    ASSERT_TRUE(SaveSettings(fresh, s, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(fresh), full);
    // s was loaded before this section existed, so COM7 can survive the save only if SaveSettings
    // takes it from the file being overwritten.
    const QByteArray withPorts = full + "\r\n[ComPorts]\r\nCOM7=/dev/pts/5\r\n";
    writeBytes(path, withPorts);
    ASSERT_TRUE(SaveSettings(path, s, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(path), withPorts);
}

TEST(ConsoleSettingsFile, TheProtocolIsWrittenButNeverRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarvimonel.INI");
    // 5 differs from the expected 0, so a loader that did read the key would be caught.
    writeBytes(path, "[Ports]\r\nprotocol=5\r\n");
    ConsoleSettings s;
    ASSERT_TRUE(LoadSettings(path, s, nullptr));
    EXPECT_EQ(s.protocol, 0);
    ASSERT_TRUE(SaveSettings(path, s, nullptr));
    EXPECT_TRUE(bytesOf(path).contains("protocol=0\r\n"));
}
