#pragma once
// The programs a test started, found by their path among the running processes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// The process id and command line of the running program at `path`.
inline QStringList commandLineOf(const QString &path, qint64 *pid = nullptr)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile f(it.next() + QStringLiteral("/cmdline"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> parts = f.readAll().split('\0');
        if (!parts.isEmpty() && QString::fromLocal8Bit(parts[0]) == path) {
            QStringList args;
            for (const QByteArray &p : parts)
                if (!p.isEmpty())
                    args << QString::fromLocal8Bit(p);
            if (pid)
                *pid = QFileInfo(f.fileName()).dir().dirName().toLongLong();
            return args;
        }
    }
    return {};
}

