#pragma once
// The five protocol header fields the archive does not hold (consumer, subscriber,
// address, telephone, responsible person), kept per meter in Config/Html/<type>№<number>.vlx,
// and the protocol's checksum line. The checksum is MD5 over a few protocol texts and a
// salt: anyone with the program can recompute it, so it detects accidental edits only
// and proves nothing about who wrote the file.
#include <QMap>
#include <QString>

namespace reports {

struct HtmlFields {
    QString consumer, abonent, phone, address, responsible;
};

// The meter's fields file under <programDir>/Config/Html/; "Unknown.vlx" when the header
// has fewer than 20 keys or neither TYPE (13) nor SERIAL (14).
QString HtmlFieldsFile(const QString &programDir, const QMap<int, QString> &header);

// Fills `fields` from the file as far as it has lines after the "cfgHtml" signature; a
// missing file or another first line leaves them as they are. False when the file exists
// and cannot be read.
bool LoadHtmlConfig(const QString &path, HtmlFields &fields);
// Writes the six lines (cp1251, CR LF) under a temporary name and renames it, making the
// Config/Html folders first. False on any failure.
bool SaveHtmlConfig(const QString &path, const HtmlFields &fields);
// The accepted fields go into header keys 6, 7, 9, 11 and 12.
void applyHtmlFields(const HtmlFields &fields, QMap<int, QString> &header);
// The stored fields, the subscriber and address they leave empty taken from the header
// (keys 7 and 9: the meter's in the database, or the report settings').
HtmlFields withHeaderDefaults(HtmlFields fields, const QMap<int, QString> &header);

// MD5 of the text's cp1251 bytes, 32 lowercase hexadecimal digits.
QString Md5HexOf(const QString &text);

// The checksum salt: [Report] HtmlSalt of the settings file when it holds exactly 20
// characters (another length is ignored with a log line), else the built-in one. It is
// only ever read, never written anywhere.
QString htmlSalt(const QString &settingsPath);
QString builtInHtmlSalt();

} // namespace reports
