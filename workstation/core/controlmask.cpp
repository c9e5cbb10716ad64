/*
 * Holds control masks as pairs of mask and key, matches them to object rows and keeps them in a
 * small binary file. Loading decodes the file without judging it; masksFor then compares it with
 * the current rows by position, whereas masksForRows carries masks over by key when the rows have
 * changed. Rows without a match get kNewHeatSystemMask in both cases.
 */
#include "workstation/core/controlmask.h"

#include "platform/replacingfile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

namespace ws {

// Keeps a reference to `masks`, so the array must outlive the lookup and stay unchanged.
ControlMaskLookup::ControlMaskLookup(const ControlMaskArray &masks) : masks_(masks)
{
    firstIndex_.reserve(int(masks.size()));
    // Walking backwards lets the lowest index overwrite later ones: for keys 5, 8, 5 the entry for
    // 5 ends at index 0.
    for (int i = int(masks.size()) - 1; i >= 0; --i)
        firstIndex_.insert(masks[i].key, i);
}

int ControlMaskLookup::maskOf(int key, int fallback) const
{
    const auto it = firstIndex_.constFind(key);
    return it == firstIndex_.constEnd() ? fallback : masks_[*it].mask;
}

ControlMaskArray masksForRows(const std::vector<int> &rowKeys, const ControlMaskArray &previous)
{
    const ControlMaskLookup lookup(previous);
    ControlMaskArray result(rowKeys.size());
    for (size_t i = 0; i < rowKeys.size(); ++i) {
        result[i].key = rowKeys[i];
        result[i].mask = lookup.maskOf(rowKeys[i], kNewHeatSystemMask);
    }
    return result;
}

// Swaps the extension or adds one: /d/base.db becomes /d/base.cfg, and /d.1/base becomes
// /d.1/base.cfg, since a dot in a folder name does not count.
QString ControlMaskFile::pathForDatabase(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    const QString suffix = info.suffix();
    const int nameStart = databasePath.size() - info.fileName().size();
    if (suffix.isEmpty() || databasePath.size() - suffix.size() - 1 < nameStart)
        return databasePath + QStringLiteral(".cfg");
    return databasePath.left(databasePath.size() - suffix.size()) + QStringLiteral("cfg");
}

ControlMaskFile::Contents ControlMaskFile::load(const QString &path)
{
    Contents c;
    if (!QFileInfo::exists(path))
        return c;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Russian first; Qt's own text only in parentheses.
        c.error = QStringLiteral("Файл масок контроля %1 не прочитан (%2)").arg(path, file.errorString());
        return c;
    }
    const QByteArray bytes = file.readAll();
    // Too short to hold the count: treated like a missing file, with `present` false and no error.
    if (bytes.size() < 4)
        return c;
    c.present = true;
    c.count = qFromLittleEndian<qint32>(bytes.constData());
    // A 20-byte file has room for (20 - 4) / 8 = 2 entries. If its count says 5, two are read
    // while `count` stays 5; a negative count reads none.
    const qsizetype available = (bytes.size() - 4) / 8;
    const qsizetype n = std::clamp<qsizetype>(c.count, 0, available);
    c.entries.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        c.entries[i].mask = qFromLittleEndian<qint32>(bytes.constData() + 4 + i * 8);
        c.entries[i].key = qFromLittleEndian<qint32>(bytes.constData() + 8 + i * 8);
    }
    return c;
}

ControlMaskArray ControlMaskFile::masksFor(const Contents &contents, const std::vector<int> &rowKeys)
{
    ControlMaskArray masks(rowKeys.size());
    // Entries are matched by position, so a different row count makes the whole file unusable and
    // each row gets the default.
    const bool usable = contents.present && contents.count == int32_t(rowKeys.size());
    for (size_t i = 0; i < rowKeys.size(); ++i) {
        masks[i].key = rowKeys[i];
        const bool matches = usable && i < contents.entries.size() && contents.entries[i].key == rowKeys[i];
        masks[i].mask = matches ? contents.entries[i].mask : kNewHeatSystemMask;
    }
    return masks;
}

QString ControlMaskFile::write(const QString &path, const ControlMaskArray &masks)
{
    // Two masks take 4 + 2 * 8 = 20 bytes. The buffer starts uninitialized, and the count and
    // entries below fill it completely.
    QByteArray bytes(4 + qsizetype(masks.size()) * 8, Qt::Uninitialized);
    qToLittleEndian<qint32>(qint32(masks.size()), bytes.data());
    for (size_t i = 0; i < masks.size(); ++i) {
        qToLittleEndian<qint32>(masks[i].mask, bytes.data() + 4 + i * 8);
        qToLittleEndian<qint32>(masks[i].key, bytes.data() + 8 + i * 8);
    }
    // Written beside and renamed over the old file: a failed write never leaves a
    // half file that the next start would misread.
    QString reason;
    if (!platform::writeFileReplacing(path, bytes, &reason))
        return platform::fileWriteFailedText(path, reason);
    return QString();
}

} // namespace ws
