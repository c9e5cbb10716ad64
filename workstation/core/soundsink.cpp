/*
 * Starts the aplay program for a sound file, or passes a beep on to the function given at
 * construction.
 */
#include "workstation/core/soundsink.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ws {

bool SystemSoundSink::playFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    const QString player = QStandardPaths::findExecutable(QStringLiteral("aplay"));
    if (player.isEmpty())
        return false;
    // True means the player was started, not that it could play the file.
    return QProcess::startDetached(player, {QStringLiteral("-q"), path});
}

void SystemSoundSink::beep(Beep kind)
{
    (void)kind;   // one beep serves every kind on this desktop
    if (beeper_)
        beeper_();
}

} // namespace ws
