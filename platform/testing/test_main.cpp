// Test entry point: GoogleTest under a QCoreApplication (or a QApplication for the
// widget tests), so event loops, timers and sockets work inside tests.
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#ifdef VELTRANO_TEST_GUI
#include "platform/russianlanguage.h"
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Qt's own settings (the file dialog's history and last folder) go to a folder of
    // this run: the user's QtProject.conf, shared with every parallel test program, could
    // hold folders of other runs that vanish while a dialog looks at them.
    QTemporaryDir config;
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
#ifdef VELTRANO_TEST_SMALL_SCREEN
    // The smallest screen the programs are made for, 1024 x 768, as the offscreen
    // platform's only screen: windows that place themselves by the screen do it as
    // they would there.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && config.isValid()) {
        const QString screenFile = config.filePath(QStringLiteral("screen.json"));
        QFile json(screenFile);
        if (json.open(QIODevice::WriteOnly)) {
            json.write("{ \"screens\": [ { \"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": 1024, "
                       "\"height\": 768, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }");
            json.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screenFile));
        }
    }
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VELTRANO_TEST_GUI
    useRussianSystemLocale();   // the windows' standard dialogs, as the programs show them
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
