/*
 * Looks for a collector medium among the mounted volumes and passes those it finds to the browser
 * callback. The volumes come through MediaSource, whose system version decides removability from
 * the disk behind each partition. When no volume qualifies, the action can instead mark an archive
 * read in the shared workstation state and post a unit list request to the exchange program.
 */
#include "workstation/archives/collectoraction.h"

#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace ws {

namespace {

constexpr qint64 kReadUnitList = 37;

// The whole disk behind a partition device: /dev/sdb1 -> sdb, /dev/mmcblk0p1 -> mmcblk0.
QString diskOf(const QByteArray &device)
{
    QString name = QFileInfo(QString::fromLocal8Bit(device)).fileName();
    // A whole disk keeps its name: without this check an unpartitioned mmcblk0 would match the
    // second pattern below and be cut to mmcblk.
    if (QFile::exists(QStringLiteral("/sys/block/") + name))
        return name;
    // The "p" form has to be tried first, since mmcblk0p1 also fits the second form, which would
    // give mmcblk0p.
    static const QRegularExpression partition(QStringLiteral("^(.*\\d)p\\d+$|^(.*\\D)\\d+$"));
    const QRegularExpressionMatch m = partition.match(name);
    if (m.hasMatch())
        name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    return name;
}

bool isRemovable(const QByteArray &device)
{
    // A device without this file, such as a network mount, counts as not removable.
    QFile f(QStringLiteral("/sys/block/") + diskOf(device) + QStringLiteral("/removable"));
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

} // namespace

QList<MountedVolume> SystemMediaSource::volumes() const
{
    QList<MountedVolume> out;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady())
            continue;
        out.append({s.rootPath(), s.name(), isRemovable(s.device())});
    }
    return out;
}

QStringList CollectorMediaItems(const MediaSource &media)
{
    QStringList items;
    for (const MountedVolume &v : media.volumes()) {
        const QString label = v.label.trimmed();
        bool number = false;
        label.toLongLong(&number);
        // MediumRootOf splits the item at the same " [", so the two must change together.
        if (v.removable && number)
            items << v.root + QStringLiteral(" [") + label + QLatin1Char(']');
    }
    return items;
}

CollectorAction::CollectorAction(WorkstationState &state, ExchangeSeam &exchange, MediaSource &media,
                                 std::function<void(const QStringList &)> showBrowser)
    : state_(state), exchange_(exchange), media_(media), showBrowser_(std::move(showBrowser))
{
}

void CollectorAction::browseCollectorMedium()
{
    const QStringList items = CollectorMediaItems(media_);
    if (!items.isEmpty()) {
        showBrowser_(items);
        return;
    }
    if (exchange_.FindExchangeWindow()) {
        prompter().message(kApplicationTitle, QStringLiteral("УС2 не найден"));
        showBrowser_({});
        return;
    }
    // The reply fills the reading list through the collector dialogue.
    state_.ArchiveReadActive = true;
    // Both read flags are set before the request is posted, so they already hold when a reply
    // arrives.
    state_.ArchiveReadSingle = 1;
    exchange_.postToExchange(protocol::WM_COLLECTOR, kReadUnitList, 0);
    state_.ReadingWindowShown = true;
}

} // namespace ws
