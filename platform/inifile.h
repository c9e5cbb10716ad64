#pragma once
// INI file with the Windows profile rules the programs were written against:
// text in code page 1251 (UTF-8 after a byte-order mark, written back in 1251),
// sections and keys compared without regard to case, integers fall back to their default when the text is not a number ("0x" hex is
// accepted), booleans are written "1"/"0", and keys this program does not know
// survive a rewrite in their place and order. Names and values are trimmed of blanks
// and tabs; the value is everything after the first '='; quotes are kept as text.
// Lines that are not changed are written back exactly as read (with CRLF ends).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IniFile {
public:
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &path() const;

    // Reads the file again; a missing file is an empty profile. Returns false only
    // when the file exists and cannot be read.
    bool reload();
    // Writes the whole profile back (1251, CRLF line ends). `ownerOnly` restricts
    // the file to mode 0600. Returns false with errorString() set on failure.
    bool save(bool ownerOnly = false);
    QString errorString() const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    // Accepts ',' and '.' as decimal separator; falls back to def on garbage.
    double readFloat(const QString &section, const QString &key, double def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    // Written with ',' as decimal separator, shortest text that reads back the same.
    void writeFloat(const QString &section, const QString &key, double value);

    // Sections that stand more than once in the file, as first spelt. As with the profile
    // functions, only the first of each is read and written; what the others hold is not.
    QStringList repeatedSections() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// What a program says of a settings file with repeated sections, naming them (the
// operator appended a second [ComPorts] instead of adding a line to the first); empty
// when none is repeated.
QString repeatedSectionsText(const IniFile &ini);

// What a program says of a settings file that exists but cannot be read: at start,
// where it runs on defaults, and at close, where the file is not rewritten.
QString unreadableIniFileText(const QString &path, const QString &reason);

// Rewrites a program's settings file: `change` sets the program's own keys on the
// profile as it was read, every other section and key stays. A file that exists but
// cannot be read is never replaced, since all it holds beyond the program's own keys
// (the [ComPorts] map among them) would be lost. False when the file was not read or
// not written, with *error a message that names the file.
bool rewriteIniFile(const QString &path, const std::function<void(IniFile &)> &change, bool ownerOnly = false,
                    QString *error = nullptr);
