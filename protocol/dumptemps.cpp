#include "protocol/dumptemps.h"

#include "platform/replacingfile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace protocol {

namespace {

// The targets of one reading: "<number>.<ext>" or "<number>_<DDMMYY>_<DDMMYY>.<ext>",
// the same with ".dat" (the resume state), and "<number>.bak".
QRegularExpression targetsOf(const QString &number, const QString &extensions)
{
    return QRegularExpression(QStringLiteral("%1(_\\d{6}_\\d{6})?\\.((%2)(\\.dat)?|bak)")
                                  .arg(number, extensions));
}

QString folderPath(const QString &folder)
{
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.isEmpty() ? QStringLiteral(".") : path;
}

// The dumps of one reading's names: "<number>.<ext>" or "<number>_<DDMMYY>_<DDMMYY>.<ext>".
QRegularExpression dumpsOf(const QString &number, const QString &extensions)
{
    return QRegularExpression(QStringLiteral("^%1(_\\d{6}_\\d{6})?\\.(%2)$").arg(number, extensions));
}

// The resume files of `dumps` that no reading can take up: a used-up state, and a .part
// whose state is missing. Called after the leftover temporaries went. (A state without
// its .part is left: the next stop of that reading replaces it, and nothing resumes it.)
QStringList removeUnusableResumeFiles(const QString &folder, const QRegularExpression &dumps)
{
    static const QRegularExpression WorkingFile(QStringLiteral("^(.+)\\.[0-9a-f]{1,6}\\.tmp$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QSet<QString> present(names.cbegin(), names.cend());
    // A dump whose working file is still there after the leftovers went has a reading
    // under way (here or in another program): its resume files are its own business.
    QSet<QString> underWay;
    for (const QString &name : names) {
        const QRegularExpressionMatch m = WorkingFile.match(name);
        if (m.hasMatch())
            underWay.insert(m.captured(1));
    }
    QStringList removed;
    for (const QString &name : names) {
        const QString dump = name.section(QLatin1Char('.'), 0, -2);
        const QString suffix = name.section(QLatin1Char('.'), -1);
        if (!dumps.match(dump).hasMatch() || underWay.contains(dump))
            continue;
        const bool unusable = suffix == QLatin1String("~dat")
            || (suffix == QLatin1String("part") && !present.contains(dump + QStringLiteral(".dat")));
        if (unusable && QFile::remove(dir.filePath(name)))
            removed << name;
    }
    return removed;
}

QString dumpExtensions()
{
    return dumpExtension(DumpKind::Dravel).mid(1) + QLatin1Char('|') + dumpExtension(DumpKind::Km5).mid(1);
}

} // namespace

QStringList removeStaleDumpTemps(const QString &folder, uint32_t meterNumber, DumpKind kind)
{
    const QString extension = dumpExtension(kind).mid(1);
    const QString number = QString::number(meterNumber);
    QStringList removed = platform::removeLeftoverTemps(folderPath(folder), targetsOf(number, extension));
    return removed + removeUnusableResumeFiles(folderPath(folder), dumpsOf(number, extension));
}

QStringList removeAllStaleDumpTemps(const QString &folder)
{
    const QString number = QStringLiteral("\\d+");
    QStringList removed = platform::removeLeftoverTemps(folderPath(folder), targetsOf(number, dumpExtensions()));
    return removed + removeUnusableResumeFiles(folderPath(folder), dumpsOf(number, dumpExtensions()));
}

QStringList removeAllStaleDumpTemps(const QStringList &folders)
{
    QStringList removed;
    for (const QString &folder : folders) {
        for (const QString &name : removeAllStaleDumpTemps(folder))
            removed << QDir(folderPath(folder)).filePath(name);
    }
    return removed;
}

} // namespace protocol
