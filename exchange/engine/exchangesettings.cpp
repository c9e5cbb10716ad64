#include "exchange/engine/exchangesettings.h"

#include "platform/inifile.h"

#include <QFileInfo>

namespace exchange {

namespace {
const QString Section = QStringLiteral("Obmen");
}

QString ExchangeSettings::pathForExecutable(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    const QString base = info.suffix().isEmpty()
        ? info.filePath()
        : info.path() + QLatin1Char('/') + info.completeBaseName();
    return base + QStringLiteral(".INI");
}

ExchangeSettings ExchangeSettings::read(const QString &iniPath)
{
    IniFile ini(iniPath);
    ini.reload();
    ExchangeSettings s;
    s.Period = ini.readInteger(Section, QStringLiteral("PERIOD"), s.Period);
    s.AnswerCycles = ini.readInteger(Section, QStringLiteral("ANSWER"), s.AnswerCycles);
    s.DebugBits = ini.readInteger(Section, QStringLiteral("DBG"), s.DebugBits);
    s.VisServer = ini.readString(Section, QStringLiteral("VisServer")).trimmed();
    return s;
}

bool ExchangeSettings::write(const QString &iniPath, QString *error) const
{
    IniFile ini(iniPath);
    ini.reload();
    ini.writeInteger(Section, QStringLiteral("PERIOD"), Period);
    ini.writeInteger(Section, QStringLiteral("ANSWER"), AnswerCycles);
    ini.writeInteger(Section, QStringLiteral("DBG"), 0);
    if (ini.save())
        return true;
    if (error)
        *error = ini.errorString();
    return false;
}

} // namespace exchange
