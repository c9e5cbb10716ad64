#include "workstation/core/autostart.h"

#include "platform/replacingfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ws {

namespace {

// An Exec argument in double quotes: '"', '`', '$' and '\' escaped by a backslash,
// then the backslashes doubled again because the key's value is itself an escaped
// string; '%' doubled so it is no field code.
QString execArgument(const QString &path)
{
    QString quoted;
    for (const QChar ch : path) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (ch == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += ch;
    }
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Line breaks would end the key; a program path never holds one.
bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

XdgAutostart::XdgAutostart(const QString &configHome) : configHome_(configHome) {}

QString XdgAutostart::entryPath() const
{
    QString home = configHome_;
    if (home.isEmpty())
        home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty())
        home = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(home).filePath(QStringLiteral("autostart/veltrano.desktop"));
}

QString XdgAutostart::entryText(const QString &programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Veltrano 3.0\n"
                          "Exec=%1\n"
                          "Path=%2\n"
                          "Terminal=false\n")
        .arg(execArgument(programPath),
             QFileInfo(programPath).absolutePath().replace(QLatin1Char('\\'), QLatin1String("\\\\")));
}

QString XdgAutostart::setAutostart(const QString &programPath, bool on)
{
    const QString path = entryPath();
    if (!on) {
        QFile::remove(path);
        return QString();
    }
    if (holdsLineBreak(programPath))
        return QStringLiteral("Неверный путь к программе для автозапуска.");
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Не удалось создать папку автозапуска %1.").arg(QFileInfo(path).absolutePath());
    QString reason;
    if (!platform::writeFileReplacing(path, entryText(programPath).toUtf8(), &reason))
        return platform::fileWriteFailedText(path, reason);
    return QString();
}

} // namespace ws
