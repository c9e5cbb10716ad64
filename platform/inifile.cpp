#include "platform/inifile.h"
#include "platform/replacingfile.h"

#include "platform/codepage.h"
#include "platform/numformat.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <vector>

namespace {

// One line of the file. Lines the program never changes keep their text as read,
// so comments, spacing and keys of other programs survive a rewrite.
struct Line {
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    QString text;   // the line as it stands (without line end)
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed
};

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The profile functions trim blanks and tabs only (a no-break space is text).
QString trimBlanks(const QString &text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    int first = 0;
    int last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

Line parseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
        return line;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const int close = trimmed.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Section;
            line.name = trimBlanks(trimmed.mid(1, close - 1));
        }
        return line;
    }
    // The value is everything after the first '='; name and value are trimmed the
    // way the profile functions trim them.
    const int eq = trimmed.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return line;
    line.kind = Line::Key;
    line.name = trimBlanks(trimmed.left(eq));
    line.value = trimBlanks(trimmed.mid(eq + 1));
    return line;
}

// The file's text: code page 1251, or, after a UTF-8 byte-order mark (an editor saved it
// so), UTF-8. The mark is no part of the first line: a section there is read.
QString decodedText(const QByteArray &bytes)
{
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    if (!bytes.startsWith(utf8Mark))
        return codepage::fromCp1251(bytes);
    const QByteArray rest = bytes.mid(utf8Mark.size());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(rest);
    return utf8.hasError() ? codepage::fromCp1251(rest) : text;
}

// A line break inside a value would start a new key on the next read.
QString singleLine(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return trimBlanks(text);
}

} // namespace

struct IniFile::Data {
    QString path;
    QString error;
    std::vector<Line> lines;

    // Index of the section's header line, or -1.
    int findSection(const QString &section) const
    {
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            if (lines[i].kind == Line::Section && sameName(lines[i].name, trimBlanks(section)))
                return i;
        }
        return -1;
    }

    // One past the section's last line (the next header or the end).
    int sectionEnd(int header) const
    {
        int i = header + 1;
        while (i < static_cast<int>(lines.size()) && lines[i].kind != Line::Section)
            ++i;
        return i;
    }

    int findKey(const QString &section, const QString &key) const
    {
        const int header = findSection(section);
        if (header < 0)
            return -1;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i) {
            if (lines[i].kind == Line::Key && sameName(lines[i].name, trimBlanks(key)))
                return i;
        }
        return -1;
    }

    int addSection(const QString &section)
    {
        if (!lines.empty() && !trimBlanks(lines.back().text).isEmpty())
            lines.push_back(Line());
        lines.push_back(parseLine(QLatin1Char('[') + trimBlanks(section) + QLatin1Char(']')));
        return static_cast<int>(lines.size()) - 1;
    }

    // New keys go after the section's last key, ahead of blank lines and comments
    // that lead into the next section.
    int insertionPoint(int header) const
    {
        int at = header + 1;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i) {
            if (lines[i].kind == Line::Key)
                at = i + 1;
        }
        return at;
    }

    QString text() const
    {
        QString out;
        for (const Line &line : lines)
            out += line.text + QLatin1String("\r\n");
        return out;
    }
};

IniFile::IniFile(const QString &path) : d(std::make_unique<Data>())
{
    d->path = path;
    reload();
}

IniFile::~IniFile() = default;

const QString &IniFile::path() const { return d->path; }

bool IniFile::reload()
{
    d->lines.clear();
    d->error.clear();
    QFile file(d->path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        d->error = file.errorString();
        return false;
    }
    const QString text = decodedText(file.readAll());
    QStringList rows = text.split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast(); // the final line end
    for (QString row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        d->lines.push_back(parseLine(row));
    }
    return true;
}

bool IniFile::save(bool ownerOnly)
{
    d->error.clear();
    // Written to a temporary file in the same folder and renamed over the old one,
    // so a crash or a full disk never leaves a half-written settings file.
    QString reason;
    if (!platform::writeFileReplacing(d->path, codepage::toCp1251(d->text()), &reason, ownerOnly)) {
        d->error = reason;
        return false;
    }
    return true;
}

QString IniFile::errorString() const { return d->error; }

QStringList IniFile::repeatedSections() const
{
    QStringList seen, repeated;
    for (const Line &line : d->lines) {
        if (line.kind != Line::Section)
            continue;
        const int first = int(seen.indexOf(QRegularExpression(QRegularExpression::escape(line.name),
                                                               QRegularExpression::CaseInsensitiveOption)));
        if (first < 0)
            seen << line.name;
        else if (!repeated.contains(line.name, Qt::CaseInsensitive))
            repeated << seen[first];
    }
    return repeated;
}

QString repeatedSectionsText(const IniFile &ini)
{
    QStringList sections = ini.repeatedSections();
    if (sections.isEmpty())
        return QString();
    for (QString &name : sections)
        name = QLatin1Char('[') + name + QLatin1Char(']');
    const QString names = sections.join(QStringLiteral(", "));
    return (sections.size() == 1 ? QStringLiteral("В файле настроек %1 раздел %2 повторяется: читается только первый, "
                                                  "строки следующих не учитываются. Перенесите их в первый раздел %2.")
                                 : QStringLiteral("В файле настроек %1 повторяются разделы %2: читается только первый "
                                                  "из каждых, строки следующих не учитываются. Перенесите их в первые."))
        .arg(ini.path(), names);
}

QString unreadableIniFileText(const QString &path, const QString &reason)
{
    return QStringLiteral("Файл настроек %1 не прочитан (%2); он оставлен без изменений.").arg(path, reason);
}

bool rewriteIniFile(const QString &path, const std::function<void(IniFile &)> &change, bool ownerOnly,
                    QString *error)
{
    IniFile ini(path);
    if (!ini.reload()) {
        if (error)
            *error = unreadableIniFileText(path, ini.errorString());
        return false;
    }
    change(ini);
    if (ini.save(ownerOnly))
        return true;
    if (error)
        *error = QStringLiteral("Настройки не сохранены: файл %1 не записан (%2).").arg(path, ini.errorString());
    return false;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int i = d->findKey(section, key);
    return i < 0 ? def : d->lines[i].value;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const int i = d->findKey(section, key);
    int value = def;
    if (i < 0 || !numfmt::parseInt(d->lines[i].value, value))
        return def;
    return value;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const int i = d->findKey(section, key);
    double value = def;
    if (i < 0 || !numfmt::parseFloat(d->lines[i].value, value))
        return def;
    return value;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString text = singleLine(value);
    int i = d->findKey(section, key);
    if (i < 0) {
        int header = d->findSection(section);
        if (header < 0)
            header = d->addSection(section);
        i = d->insertionPoint(header);
        d->lines.insert(d->lines.begin() + i, parseLine(trimBlanks(key) + QLatin1String("=")));
    }
    // The key keeps the spelling it has in the file.
    Line &line = d->lines[i];
    line.value = text;
    line.text = line.name + QLatin1Char('=') + text;
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    // The runtime's float text when it reads back the same value, else the first
    // longer one that does.
    QString text;
    for (int precision = 15; precision <= 17; ++precision) {
        text = numfmt::floatToStrF(value, numfmt::FloatFormat::General, precision, 0);
        double back = 0;
        if (numfmt::parseFloat(text, back) && back == value)
            break;
    }
    writeString(section, key, text);
}

bool IniFile::sectionExists(const QString &section) const
{
    return d->findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return d->findKey(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line &line : d->lines) {
        if (line.kind == Line::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    const int header = d->findSection(section);
    if (header < 0)
        return names;
    const int end = d->sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line &line = d->lines[i];
        if (line.kind == Line::Key && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    }
    return names;
}

void IniFile::eraseSection(const QString &section)
{
    int header;
    while ((header = d->findSection(section)) >= 0)
        d->lines.erase(d->lines.begin() + header, d->lines.begin() + d->sectionEnd(header));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const int i = d->findKey(section, key);
    if (i >= 0)
        d->lines.erase(d->lines.begin() + i);
}
