#include "protocol/dumptemps.h"

#include "platform/replacingfile.h"

#include <QDir>
#include <QRegularExpression>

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

} // namespace

QStringList removeStaleDumpTemps(const QString &folder, uint32_t meterNumber, DumpKind kind)
{
    const QString extension = dumpExtension(kind).mid(1);
    return platform::removeLeftoverTemps(folderPath(folder), targetsOf(QString::number(meterNumber), extension));
}

QStringList removeAllStaleDumpTemps(const QString &folder)
{
    const QString extensions = dumpExtension(DumpKind::Dravel).mid(1) + QLatin1Char('|')
        + dumpExtension(DumpKind::Km5).mid(1);
    return platform::removeLeftoverTemps(folderPath(folder), targetsOf(QStringLiteral("\\d+"), extensions));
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
