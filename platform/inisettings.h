#pragma once
// Settings declared once: each key of a settings file is one row of a table (key, the
// member that holds it, the range its value must keep, whether it is only written), and
// reading and writing both walk that table, so the two cannot drift apart. A key's
// default is the value the member holds before reading (the settings' own defaults);
// an integer outside its range gives that default too. Rows are written in table order,
// which is the order new keys get in the file.
#include "platform/inifile.h"

#include <QString>
#include <array>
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

namespace inisettings_detail {
inline void readValue(const IniFile &ini, const QString &section, const QString &key, int lo, int hi, int &v)
{
    const int read = ini.readInteger(section, key, v);
    if (read >= lo && read <= hi)
        v = read;
}
inline void readValue(const IniFile &ini, const QString &section, const QString &key, int, int, bool &v)
{
    v = ini.readBool(section, key, v);
}
inline void readValue(const IniFile &ini, const QString &section, const QString &key, int, int, QString &v)
{
    v = ini.readString(section, key, v);
}
inline void readValue(const IniFile &ini, const QString &section, const QString &key, int, int, float &v)
{
    v = float(ini.readFloat(section, key, v));
}
inline void writeValue(IniFile &ini, const QString &section, const QString &key, int v) { ini.writeInteger(section, key, v); }
inline void writeValue(IniFile &ini, const QString &section, const QString &key, bool v) { ini.writeBool(section, key, v); }
inline void writeValue(IniFile &ini, const QString &section, const QString &key, const QString &v)
{
    ini.writeString(section, key, v);
}
inline void writeValue(IniFile &ini, const QString &section, const QString &key, float v) { ini.writeFloat(section, key, v); }
} // namespace inisettings_detail

template <class Settings>
void readIniSetting(const IniFile &ini, const QString &section, const IniSetting<Settings> &row, Settings &s)
{
    if (row.use == IniUse::WrittenOnly)
        return;
    const QString key = QString::fromLatin1(row.key);
    std::visit([&](auto member) { inisettings_detail::readValue(ini, section, key, row.lo, row.hi, s.*member); },
               row.member);
}

template <class Settings>
void writeIniSetting(IniFile &ini, const QString &section, const IniSetting<Settings> &row, const Settings &s)
{
    if (row.use == IniUse::ReadOnly)
        return;
    static const Settings defaults{};
    const Settings &from = row.use == IniUse::WrittenAsDefault ? defaults : s;
    const QString key = QString::fromLatin1(row.key);
    std::visit([&](auto member) { inisettings_detail::writeValue(ini, section, key, from.*member); }, row.member);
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

// A run of numbered keys (prefix and number: "SchColor_1".."SchColor_5") held in one array
// member, element i under number firstNumber + i, or under numbers[i] where the numbers
// have gaps. As for IniSetting, an element's default is the value it holds before reading
// and an integer outside the range gives that default.
template <class Settings, class T, std::size_t N>
struct NumberedIniSetting {
    const char *prefix;
    std::array<T, N> Settings::*member;
    int firstNumber = 0;
    int lo = INT_MIN;
    int hi = INT_MAX;
    const std::array<int, N> *numbers = nullptr;

    QString key(std::size_t i) const
    {
        const int n = numbers ? (*numbers)[i] : firstNumber + int(i);
        return QString::fromLatin1(prefix) + QString::number(n);
    }
};

// One element of a numbered run, for runs whose keys interleave with others in the file.
template <class Settings, class T, std::size_t N>
void readNumberedIniSetting(const IniFile &ini, const QString &section, const NumberedIniSetting<Settings, T, N> &row,
                            std::size_t i, Settings &s)
{
    inisettings_detail::readValue(ini, section, row.key(i), row.lo, row.hi, (s.*row.member)[i]);
}

template <class Settings, class T, std::size_t N>
void writeNumberedIniSetting(IniFile &ini, const QString &section, const NumberedIniSetting<Settings, T, N> &row,
                             std::size_t i, const Settings &s)
{
    inisettings_detail::writeValue(ini, section, row.key(i), (s.*row.member)[i]);
}

// Runs of the same length, interleaved: every run's first element, then every run's second...
// (one run alone is written in order).
template <class Settings, class T, std::size_t N, std::size_t Rows>
void readIniSettings(const IniFile &ini, const QString &section,
                     const NumberedIniSetting<Settings, T, N> (&rows)[Rows], Settings &s)
{
    for (std::size_t i = 0; i < N; ++i)
        for (const auto &row : rows)
            readNumberedIniSetting(ini, section, row, i, s);
}

template <class Settings, class T, std::size_t N, std::size_t Rows>
void writeIniSettings(IniFile &ini, const QString &section,
                      const NumberedIniSetting<Settings, T, N> (&rows)[Rows], const Settings &s)
{
    for (std::size_t i = 0; i < N; ++i)
        for (const auto &row : rows)
            writeNumberedIniSetting(ini, section, row, i, s);
}
