// The INI reader (code page 1251, case-insensitive names, Windows number rules) on a
// settings file of any content: every value it lists reads as text, number, float and
// flag, and a value written beside whatever the file held reads back after a save.
#include "fuzzsupport.h"
#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("input.INI"), data, size);
    IniFile ini(path);
    ini.reload();
    const QStringList sections = ini.sections();
    for (const QString &section : sections) {
        fuzz::require(ini.sectionExists(section));
        for (const QString &key : ini.keys(section)) {
            fuzz::require(ini.valueExists(section, key));
            ini.readString(section, key);
            ini.readInteger(section, key, -1);
            ini.readFloat(section, key, -1.0);
            ini.readBool(section, key, false);
        }
    }
    // A change and a save go through the writer with whatever else the file held.
    ini.writeString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("Значение"));
    ini.writeFloat(QStringLiteral("Fuzz"), QStringLiteral("Float"), 1.5);
    if (ini.save()) {
        IniFile back(path);
        back.reload();
        fuzz::require(back.readString(QStringLiteral("Fuzz"), QStringLiteral("Key")) == QStringLiteral("Значение"));
    }
    return 0;
}
