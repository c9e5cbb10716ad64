#pragma once
// A workstation installation in a temporary folder: the documented tree, a new
// database, the module files the start-up checks, and a private message bus.
#include "database/dispatcherdb.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct Installation {
    QTemporaryDir root;
    QTemporaryDir bus;

    QString dir() const { return root.filePath("Veltrano"); }
    QString path(const QString &relative) const { return QDir(dir()).filePath(relative); }
    QString dbPath() const { return path("Program/DataBase/ZoveZuve.db"); }
    QString cfgPath() const { return path("Program/DataBase/ZoveZuve.cfg"); }
    QString iniPath() const { return path("veltrano.INI"); }

    bool build()
    {
        qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
        QDir d(root.path());
        for (const char *sub : {"Arhiv/Sklavor", "Temp", "Signal", "Mon", "Modem", "Map/Karta", "Help", "Report",
                                "Config", "Program/DataBase"})
            if (!d.mkpath(QStringLiteral("Veltrano/") + QString::fromLatin1(sub)))
                return false;
        for (const char *file : {"Map/Karta/Karta.dir", "Program/divivororur", "Program/sklavor", "Program/tarvimonel"}) {
            QFile f(path(QString::fromLatin1(file)));
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
        return dispatcherdb::create(dbPath()).ok;
    }

    void addHeatSystems(int n)
    {
        ASSERT_TRUE(dispatcherdb::open(dbPath(), "installation").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("installation", false);
            for (int i = 0; i < n; ++i) {
                QSqlQuery q(db);
                q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\") VALUES (?, ?, 1, ?)");
                q.addBindValue(QStringLiteral("Садовая"));
                q.addBindValue(QString::number(n - i));
                q.addBindValue(500 + i);
                ASSERT_TRUE(q.exec());
                QSqlQuery s(db);
                ASSERT_TRUE(s.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT max(\"Код_сч\"), 1 FROM \"Список_счетчиков\""));
                ASSERT_TRUE(s.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT max(\"Код_сч\"), 1 FROM \"Список_счетчиков\""));
            }
        }
        dispatcherdb::close("installation");
    }

    void writeIni(const QByteArray &bytes)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray read(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A test with a built installation and scripted message boxes.
struct InstallationTest : ::testing::Test {
    Installation inst;
    ScriptedPrompter prompts;
    void SetUp() override
    {
        ASSERT_TRUE(inst.build());
        setPrompter(&prompts);
    }
    void TearDown() override { setPrompter(nullptr); }
};
