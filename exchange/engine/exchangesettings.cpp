/*
 * Maps the [Obmen] section of an INI file to a settings struct and back, with one key table behind
 * both loading and saving.
 */
#include "exchange/engine/exchangesettings.h"

#include "platform/replacingfile.h"
#include "platform/inifile.h"
#include "platform/inisettings.h"

#include <QFileInfo>

namespace exchange {

namespace {
const QString Section = QStringLiteral("Obmen");

const IniSetting<ExchangeSettings> kKeys[] = {
    {"PERIOD", &ExchangeSettings::Period},
    {"ANSWER", &ExchangeSettings::AnswerCycles},
    {"DBG", &ExchangeSettings::DebugBits, INT_MIN, INT_MAX, IniUse::WrittenAsDefault},
    {"VisServer", &ExchangeSettings::VisServer, INT_MIN, INT_MAX, IniUse::ReadOnly},
};
}

QString ExchangeSettings::pathForExecutable(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    // Only the last suffix is replaced: "dir/a.b.exe" gives the base "dir/a.b" and so
    // "dir/a.b.INI". A path without a suffix is kept whole.
    const QString base = info.suffix().isEmpty()
        ? info.filePath()
        : info.path() + QLatin1Char('/') + info.completeBaseName();
    return base + QStringLiteral(".INI");
}

ExchangeSettings ExchangeSettings::read(const QString &iniPath, QString *unreadable)
{
    platform::removeLeftoverTempsOf(iniPath);   // a save the program was killed in
    IniFile ini(iniPath);
    // A failed load does not end the read: the caller still gets a filled struct, and with a null
    // unreadable the text is simply not made.
    if (!ini.reload() && unreadable)
        *unreadable = unreadableIniFileText(iniPath, ini.errorString());
    ExchangeSettings s;
    readIniSettings(ini, Section, kKeys, s);
    s.VisServer = s.VisServer.trimmed();
    return s;
}

bool ExchangeSettings::write(const QString &iniPath, QString *error) const
{
    return rewriteIniFile(iniPath, [this](IniFile &ini) { writeIniSettings(ini, Section, kKeys, *this); }, false,
                          error);
}

} // namespace exchange
