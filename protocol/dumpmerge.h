#pragma once
// Joining dumps of one meter by records: the base dump's header and configuration,
// then section by section the union of the dumps' records by time, each time once,
// records with damaged dates left out (docs/damaged-records.md); events as the base's,
// then the other dumps' older ones. The workstation's merge action and the exchange
// program's resumed reading beside an earlier dump both join this way.
#include <QByteArray>
#include <QString>
#include <vector>

namespace platform {
class ReplacingFile;
}

namespace protocol {

// A dump taking part: its path and its 256-byte header.
struct MergeSource {
    QString path;
    QByteArray header;
};

// Whether a dump of this header's model stores a section oldest first where its
// records do not tell (a Dravel of model 'A', sub-type 0).
bool storesOldestFirst(const QByteArray &header);

// Writes the joined dump of `sources` (the base first, all of one meter and model) into
// `out`, open and empty; a source that cannot be read gives no records. The sources
// are read whole before `out` is committed, so one may be the file `out` replaces.
// False when a write failed (out.errorText()); the caller then discards `out`.
bool writeMergedDump(platform::ReplacingFile &out, const std::vector<MergeSource> &sources);

} // namespace protocol
