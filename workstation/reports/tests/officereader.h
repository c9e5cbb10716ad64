#pragma once
// LibreOffice headless as an independent reader of the .xlsx and .docx files we write:
// each test gets its own profile folder, every run is bounded.
#include "platform/cell.h"
#include "platform/testing/headlessviewer.h"
#include "platform/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace reports::testing {

// A worksheet cell by the name the sheet's XML gives it ("B3": row 3, column 2).
inline Cell sheetCell(const char *name)
{
    Cell at;
    const char *p = name;
    for (; *p >= 'A' && *p <= 'Z'; ++p)
        at.column = at.column * 26 + (*p - 'A' + 1);
    for (; *p >= '0' && *p <= '9'; ++p)
        at.row = at.row * 10 + (*p - '0');
    return at;
}

// The text of one part of an office package ("xl/styles.xml"); empty when it has none.
inline QString packagePart(const QString &path, const QString &name)
{
    QList<zip::Entry> entries;
    if (!zip::readAll(path, entries))
        return QString();
    for (const zip::Entry &e : entries)
        if (e.name == name)
            return QString::fromUtf8(e.data);
    return QString();
}

inline QString officeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// The major.minor version of the installed LibreOffice ("7.4"); empty when it does not say.
inline QString officeVersion()
{
    static const QString version = [] {
        const testing_support::ViewerRun run =
            testing_support::runViewer(officeProgram(), {QStringLiteral("--version")});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("LibreOffice (\\d+\\.\\d+)")).match(QString::fromUtf8(run.out));
        return m.hasMatch() ? m.captured(1) : QString();
    }();
    return version;
}

// A new profile records the running version as the last one used. Without it every
// start counts as the first after an upgrade and runs LibreOffice's own graphics
// self-tests (a hundred drawings on large bitmaps) before the conversion: several
// times the conversion's own work, so a loaded machine took a minute and more a run.
// Headless conversions never record the version themselves.
inline void seedOfficeProfile(const QString &profileDir)
{
    const QString settings = profileDir + QStringLiteral("/user/registrymodifications.xcu");
    const QString version = officeVersion();
    if (version.isEmpty() || QFile::exists(settings) || !QDir().mkpath(profileDir + QStringLiteral("/user")))
        return;
    QFile f(settings);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                "oor:op=\"fuse\"><value>%1</value></prop></item>\n"
                "</oor:items>\n")
                .arg(version)
                .toUtf8());
}

// Converts `file` into `outDir` with the `--convert-to` target, the input read through
// `inFilter` when one is given ("CSV:44,34,76,...", for a file whose type LibreOffice
// would otherwise guess); false when soffice failed or did not finish within the
// viewer's bound.
inline bool officeConvertFiltered(const QString &profileDir, const QString &file, const QString &inFilter,
                                  const QString &target, const QString &outDir, QString *log = nullptr)
{
    seedOfficeProfile(profileDir);
    QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << outDir << file;
    const testing_support::ViewerRun run = testing_support::runViewer(officeProgram(), args);
    if (log)
        *log = QString::fromUtf8(run.out + run.err);
    return run.ok();
}

inline bool officeConvert(const QString &profileDir, const QString &file, const QString &target,
                          const QString &outDir, QString *log = nullptr)
{
    return officeConvertFiltered(profileDir, file, QString(), target, outDir, log);
}

// The fields of one CSV line (',' separated, '"' quoted, "" a quote inside).
inline QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += line[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

} // namespace reports::testing
