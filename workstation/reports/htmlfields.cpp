/*
 * Stores a meter's five typed protocol fields as plain text lines and moves them in and out of the
 * numbered header map, and supplies the MD5 and salt of the protocol's check value. HtmlFieldsFile
 * gives the path that LoadHtmlConfig and SaveHtmlConfig take. Loaded fields can be completed by
 * withHeaderDefaults before applyHtmlFields writes them back to the header. No state is shared
 * between the functions.
 */
#include "workstation/reports/htmlfields.h"

#include "platform/replacingfile.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "workstation/core/safepath.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace reports {

namespace {
const QString kSignature = QStringLiteral("cfgHtml");
constexpr int kSaltLength = 20;
} // namespace

QString HtmlFieldsFile(const QString &programDir, const QMap<int, QString> &header)
{
    const QString type = header.value(13);
    const QString serial = header.value(14);
    QString name = QStringLiteral("Unknown.vlx");
    // One of the two parts is enough: serial 123 without a type makes "№123.vlx". The joined text
    // goes through safePathComponent because both parts come from the header.
    if (header.size() >= 20 && !(type.isEmpty() && serial.isEmpty()))
        name = ws::safePathComponent(type + QStringLiteral("№") + serial + QStringLiteral(".vlx"));
    return QDir(programDir).filePath(QStringLiteral("Config/Html/") + name);
}

bool LoadHtmlConfig(const QString &path, HtmlFields &fields)
{
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = codepage::cp1251Lines(f.readAll());
    if (lines.isEmpty() || lines.first() != kSignature)
        return true;
    // The order of these pointers is the file's line order after the signature, so it must match
    // the list SaveHtmlConfig writes. A shorter file leaves the remaining fields as the caller had
    // them.
    QString *targets[] = {&fields.consumer, &fields.abonent, &fields.phone, &fields.address, &fields.responsible};
    for (int i = 1; i < lines.size() && i <= 5; ++i)
        *targets[i - 1] = lines[i];
    return true;
}

bool SaveHtmlConfig(const QString &path, const HtmlFields &fields)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QStringList lines{kSignature, fields.consumer, fields.abonent, fields.phone, fields.address,
                            fields.responsible};
    return platform::writeFileReplacing(path,
                                        codepage::toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

void applyHtmlFields(const HtmlFields &fields, QMap<int, QString> &header)
{
    // Empty fields overwrite header values too, so withHeaderDefaults has to run first where the
    // header's subscriber and address should survive.
    header[6] = fields.consumer;
    header[7] = fields.abonent;
    header[9] = fields.address;
    header[11] = fields.phone;
    header[12] = fields.responsible;
}

HtmlFields withHeaderDefaults(HtmlFields fields, const QMap<int, QString> &header)
{
    if (fields.abonent.isEmpty())
        fields.abonent = header.value(7);
    if (fields.address.isEmpty())
        fields.address = header.value(9);
    return fields;
}

QString Md5HexOf(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(codepage::toCp1251(text), QCryptographicHash::Md5).toHex());
}

QString builtInHtmlSalt()
{
    return QStringLiteral("Kv8#Tq2Lm!Zr5Wd9Xp3J");
}

QString htmlSalt(const QString &settingsPath)
{
    const IniFile ini(settingsPath);
    if (!ini.valueExists(QStringLiteral("Report"), QStringLiteral("HtmlSalt")))
        return builtInHtmlSalt();
    const QString salt = ini.readString(QStringLiteral("Report"), QStringLiteral("HtmlSalt"));
    // A missing key falls back silently above; only a key of the wrong length is logged.
    if (salt.size() != kSaltLength) {
        qWarning("[Report] HtmlSalt is not %d characters long; the built-in salt is used", kSaltLength);
        return builtInHtmlSalt();
    }
    return salt;
}

} // namespace reports
