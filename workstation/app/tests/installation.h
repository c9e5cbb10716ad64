#pragma once
// A workstation installation in a temporary folder: the documented tree, a new
// database, the module files the start-up checks, and a private message bus.
#include "database/dispatcherdb.h"
#include "platform/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct Installation {
    QTemporaryDir root;
    QTemporaryDir bus;
    // A fixed folder in place of `root`, for pictures of windows that show paths.
    QString fixedRoot;

    QString rootPath() const { return fixedRoot.isEmpty() ? root.path() : fixedRoot; }
    QString dir() const { return QDir(rootPath()).filePath("Veltrano"); }
    QString path(const QString &relative) const { return QDir(dir()).filePath(relative); }
    QString dbPath() const { return path("Program/DataBase/ZoveZuve.db"); }
    QString cfgPath() const { return path("Program/DataBase/ZoveZuve.cfg"); }
    QString iniPath() const { return path("veltrano.INI"); }

    bool build()
    {
        qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
        QDir d(rootPath());
        for (const char *sub : {"Arhiv/Sklavor", "Temp", "Signal", "Mon", "Modem", "Map/Karta", "Help", "Report",
                                "Config", "Program/DataBase"})
            if (!d.mkpath(QStringLiteral("Veltrano/") + QString::fromLatin1(sub)))
                return false;
        for (const char *file : {"Program/divivororur", "Program/sklavor", "Program/tarvimonel"}) {
            QFile f(path(QString::fromLatin1(file)));
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
        return writeRasterMap() && dispatcherdb::create(dbPath()).ok;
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

    // A raster map of two steps at `list` (relative to the installation): zoom values
    // 16383 (q 2) and 8191 (q 4), bitmaps 1600 × 1200 and 800 × 600 in light green.
    bool writeRasterMap(const QString &list = QStringLiteral("Map/Karta/Karta.dir"))
    {
        const QString folder = QFileInfo(path(list)).absolutePath();
        for (const auto &[name, size] : {std::pair{"Karta1.bmp", QSize(1600, 1200)}, std::pair{"Karta2.bmp", QSize(800, 600)}}) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor(0xE0, 0xF0, 0xE0));
            if (!image.save(QDir(folder).filePath(QString::fromLatin1(name)), "BMP"))
                return false;
        }
        QFile f(path(list));
        return f.open(QIODevice::WriteOnly) && f.write("2\r\nKarta1.bmp\r\nKarta2.bmp\r\n16383 8191") > 0;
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

// The rows of a query as "value|value|..." texts (NULL for a null), in the query's order.
inline QStringList queryRows(const QString &sql, const QString &connection = QStringLiteral("veltrano"))
{
    QStringList out;
    QSqlQuery q(QSqlDatabase::database(connection, false));
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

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
