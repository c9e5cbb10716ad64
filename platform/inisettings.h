#pragma once
// Settings declared once: each key of a settings file is one row of a table (key, the
// member that holds it, the range its value must keep, whether it is only written), and
// reading and writing both walk that table, so the two cannot drift apart. A key's
// default is the value the member holds before reading (the settings' own defaults);
// an integer outside its range gives that default too. Rows are written in table order,
// which is the order new keys get in the file.
#include "platform/inifile.h"

#include <QString>
#include <climits>
#include <cstddef>
#include <variant>

enum class IniUse {
    ReadAndWrite,
    ReadOnly,           // set by hand in the file, never written
    WrittenOnly,        // written for other programs, never read back
    WrittenAsDefault,   // read, but always written as the default (a setting for one run)
};

template <class Settings>
struct IniSetting {
    using Member = std::variant<int Settings::*, bool Settings::*, QString Settings::*, float Settings::*>;
    const char *key;
    Member member;
    int lo = INT_MIN;
    int hi = INT_MAX;
    IniUse use = IniUse::ReadAndWrite;
};

template <class Settings>
void readIniSetting(const IniFile &ini, const QString &section, const IniSetting<Settings> &row, Settings &s)
{
    if (row.use == IniUse::WrittenOnly)
        return;
    const QString key = QString::fromLatin1(row.key);
    if (auto m = std::get_if<int Settings::*>(&row.member)) {
        const int v = ini.readInteger(section, key, s.**m);
        if (v >= row.lo && v <= row.hi)
            s.**m = v;
    } else if (auto b = std::get_if<bool Settings::*>(&row.member)) {
        s.**b = ini.readBool(section, key, s.**b);
    } else if (auto t = std::get_if<QString Settings::*>(&row.member)) {
        s.**t = ini.readString(section, key, s.**t);
    } else if (auto f = std::get_if<float Settings::*>(&row.member)) {
        s.**f = float(ini.readFloat(section, key, s.**f));
    }
}

template <class Settings>
void writeIniSetting(IniFile &ini, const QString &section, const IniSetting<Settings> &row, const Settings &s)
{
    if (row.use == IniUse::ReadOnly)
        return;
    static const Settings defaults{};
    const Settings &from = row.use == IniUse::WrittenAsDefault ? defaults : s;
    const QString key = QString::fromLatin1(row.key);
    if (auto m = std::get_if<int Settings::*>(&row.member))
        ini.writeInteger(section, key, from.**m);
    else if (auto b = std::get_if<bool Settings::*>(&row.member))
        ini.writeBool(section, key, from.**b);
    else if (auto t = std::get_if<QString Settings::*>(&row.member))
        ini.writeString(section, key, from.**t);
    else if (auto f = std::get_if<float Settings::*>(&row.member))
        ini.writeFloat(section, key, from.**f);
}

template <class Settings, std::size_t N>
void readIniSettings(const IniFile &ini, const QString &section, const IniSetting<Settings> (&rows)[N], Settings &s)
{
    for (const IniSetting<Settings> &row : rows)
        readIniSetting(ini, section, row, s);
}

template <class Settings, std::size_t N>
void writeIniSettings(IniFile &ini, const QString &section, const IniSetting<Settings> (&rows)[N], const Settings &s)
{
    for (const IniSetting<Settings> &row : rows)
        writeIniSetting(ini, section, row, s);
}
