#pragma once
// "Чтение архива с УС2": a collector medium plugged in as a removable volume opens
// the collector medium browser on it; without one the exchange program is asked for
// the collector's list of units, whose reply starts the reading list run.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ws {

struct WorkstationState;
class ExchangeSeam;

// A mounted volume as the collector action sees it.
struct MountedVolume {
    QString root;          // the mount root
    QString label;
    bool removable = false;
};

class MediaSource {
public:
    virtual ~MediaSource() = default;
    virtual QList<MountedVolume> volumes() const = 0;
};

// Mounted volumes from QStorageInfo; removable by /sys/block/<disk>/removable.
class SystemMediaSource : public MediaSource {
public:
    QList<MountedVolume> volumes() const override;
};

// Items of the browser's drive list: "<mount root> [label]" for each removable
// volume whose trimmed label is a decimal integer, in the source's order.
QStringList CollectorMediaItems(const MediaSource &media);

class CollectorAction {
public:
    // `showBrowser` opens the collector medium browser modally on the items (the
    // first selected); with none it opens empty.
    CollectorAction(WorkstationState &state, ExchangeSeam &exchange, MediaSource &media,
                    std::function<void(const QStringList &items)> showBrowser);

    void browseCollectorMedium();

private:
    WorkstationState &state_;
    ExchangeSeam &exchange_;
    MediaSource &media_;
    std::function<void(const QStringList &)> showBrowser_;
};

} // namespace ws
