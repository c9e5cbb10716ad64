#pragma once
// Control masks: per heat system, the limit checks the operator switched off, kept
// between runs in the file beside the database (extension ".cfg").
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace ws {

// Bits of a control mask: a set bit switches that check off.
namespace ControlBits {
constexpr int W = 0;
constexpr int G1 = 8;    // G1..G3: 8..10
constexpr int P1 = 16;   // P1..P4: 16..19
constexpr int T1 = 24;   // t1..t4: 24..27
constexpr int dT = 28;   // the temperature difference
} // namespace ControlBits

constexpr int kNewHeatSystemMask = 1;   // only the heat-power check off

struct ControlMaskEntry {
    int32_t mask = 0;
    int32_t key = 0;   // Код_сч
};

using ControlMaskArray = std::vector<ControlMaskEntry>;

// "First entry whose key equals" over a mask array, without a walk per look-up.
class ControlMaskLookup {
public:
    explicit ControlMaskLookup(const ControlMaskArray &masks);
    // The mask of the first entry with this key; `fallback` when there is none.
    int maskOf(int key, int fallback = 0) const;
private:
    const ControlMaskArray &masks_;
    QHash<int, int> firstIndex_;
};

// Masks for the rows `rowKeys` (Код_сч in object-list order), each taken by key from
// `previous` or 1 for a heat system it does not hold.
ControlMaskArray masksForRows(const std::vector<int> &rowKeys, const ControlMaskArray &previous);

// The control-mask file: int32 count, then count entries of (int32 mask, int32 key),
// little-endian, in the object-list order.
class ControlMaskFile {
public:
    // ChangeFileExt(database path, ".cfg").
    static QString pathForDatabase(const QString &databasePath);

    // What the file held when it was opened at start.
    struct Contents {
        bool present = false;     // the file exists and was read
        int32_t count = 0;
        ControlMaskArray entries; // the entries the file really holds (at most count)
        QString error;            // the system's text when it exists but could not be read
    };
    static Contents load(const QString &path);

    // The masks for the rows `rowKeys` (Код_сч in object-list order): from the file
    // when its count equals the row count (an entry whose key differs from its row's,
    // or that the file lacks, gives 1), else all 1.
    static ControlMaskArray masksFor(const Contents &contents, const std::vector<int> &rowKeys);
    static ControlMaskArray read(const QString &path, const std::vector<int> &rowKeys)
    {
        return masksFor(load(path), rowKeys);
    }

    // Deletes the old file, creates it and writes count and entries. Returns the
    // system's text of the first failure, empty on success.
    static QString write(const QString &path, const ControlMaskArray &masks);
};

} // namespace ws
