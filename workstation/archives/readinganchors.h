#pragma once
// One reading an instant for the tables of interval amounts (KM-5, ВИС.Т). Their
// records hold what each interval counted; a row's reading is a running sum anchored
// at the meter's integrators in the dump's header, which are its readings when the
// dump was read. Each table is anchored at its own newest record's end: the header
// less what the finer sections count after it (a daily table at its newest day's end
// less the hours after it, a monthly one less the days and hours after its month), so
// one instant reads alike in every table. A header integrator that cannot anchor is
// judged damaged as any reading (protocol::HeaderReadingAnchors): its column's
// readings are unknown in every table (NaN, written " ----"), never counted from 0.
#include "workstation/archives/amountrecords.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

namespace archives {

class DecodingSession;

// The header's integrators of heat system `system` (Q, M1, M2, M3, V1, V2, V3, Tp)
// and the float bits they were read from.
Integrators HeaderIntegrators(const DecodingSession &session, int system, std::array<uint32_t, 8> &bits);

// The anchors of one heat system's tables.
class ReadingAnchors {
public:
    ReadingAnchors() = default;
    // `readAt`: the dump's reading time (msecs, -1 when unknown).
    ReadingAnchors(const Integrators &header, const std::array<uint32_t, 8> &bits, qint64 readAt);

    // Section `kind`, each after the finer ones: what its table's rows count, the
    // amounts its records hold in all, and the most each slot counts in an hour;
    // `sameAsFiner`: its records are those of the section added before it (a ВИС.Т's
    // daily table sums the hourly records).
    void add(int kind, AmountRows rows, const Integrators &held, const Integrators &mostPerHour, bool sameAsFiner);

    // Anchors every section added, once all are.
    void decide();

    // The integrators the table of `kind` works back from (its readings at the newest
    // record's end and the amounts its newest records carry to no row): NaN in a slot
    // whose header integrator cannot anchor; the header's own for a section not added.
    Integrators anchor(int kind) const;

private:
    struct Section {
        int kind = 0;
        AmountRows rows;
        Integrators held{};
        bool sameAsFiner = false;
        Integrators anchor{};
    };
    static Integrators readingAt(const Section &finer, qint64 end);

    Integrators header_{};
    std::array<uint32_t, 8> bits_{};
    qint64 readAt_ = -1;
    Integrators mostPerHour_{};
    std::vector<Section> sections_;
};

} // namespace archives
