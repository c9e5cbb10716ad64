#include "workstation/core/controlmask.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace ws {

ControlMaskLookup::ControlMaskLookup(const ControlMaskArray &masks) : masks_(masks)
{
    firstIndex_.reserve(int(masks.size()));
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

QString ControlMaskFile::pathForDatabase(const QString &databasePath)
{
    const QFileInfo info(databasePath);
    const QString suffix = info.suffix();
    const int nameStart = databasePath.size() - info.fileName().size();
    if (suffix.isEmpty() || databasePath.size() - suffix.size() - 1 < nameStart)
        return databasePath + QStringLiteral(".cfg");
    return databasePath.left(databasePath.size() - suffix.size()) + QStringLiteral("cfg");
}

ControlMaskFile::ReadResult ControlMaskFile::read(const QString &path, const std::vector<int> &rowKeys)
{
    ReadResult r;
    r.masks.resize(rowKeys.size());
    for (size_t i = 0; i < rowKeys.size(); ++i)
        r.masks[i] = {kNewHeatSystemMask, rowKeys[i]};
    if (!QFileInfo::exists(path))
        return r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = file.errorString();
        return r;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 4)
        return r;
    const int32_t count = qFromLittleEndian<qint32>(bytes.constData());
    if (count != int32_t(rowKeys.size()))
        return r;   // written for another row count: ignored as a whole
    r.fileUsed = true;
    for (size_t i = 0; i < rowKeys.size(); ++i) {
        const qsizetype at = 4 + qsizetype(i) * 8;
        if (at + 8 > bytes.size())
            break;  // a short file: the heat systems it lacks keep mask 1
        const int32_t mask = qFromLittleEndian<qint32>(bytes.constData() + at);
        const int32_t key = qFromLittleEndian<qint32>(bytes.constData() + at + 4);
        if (key == rowKeys[i])
            r.masks[i].mask = mask;
    }
    return r;
}

QString ControlMaskFile::write(const QString &path, const ControlMaskArray &masks)
{
    QByteArray bytes(4 + qsizetype(masks.size()) * 8, Qt::Uninitialized);
    qToLittleEndian<qint32>(qint32(masks.size()), bytes.data());
    for (size_t i = 0; i < masks.size(); ++i) {
        qToLittleEndian<qint32>(masks[i].mask, bytes.data() + 4 + i * 8);
        qToLittleEndian<qint32>(masks[i].key, bytes.data() + 8 + i * 8);
    }
    // Written beside and renamed over the old file: a failed write never leaves a
    // half file that the next start would misread.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace ws
