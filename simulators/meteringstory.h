#pragma once
// A heating season of one heat meter, hour by hour, for the demo's archives: outdoor
// temperature with its day and night, a supply temperature that follows it, flows of a
// heating system (heat system 0) and of a hot-water system (heat system 1), a few hours
// without power, an empty-pipe stretch and a few hours of flow above its limit, and the
// events the meter records for them. Deterministic: the same seed gives the same season.
//
// Hour i is the hour that ends at first + (i + 1) h. An archive record covers a period
// of whole hours and holds the readings after its last hour (cumulative, they only
// grow) and the means of its hours with power; a period's record is stamped with the
// date and the hour (1 ... 24) of its last hour, the dump convention.
#include <QDate>
#include <QDateTime>
#include <QVector>
#include <array>
#include <cstdint>

namespace sim {

class MeteringStory {
public:
    static constexpr int Systems = 2;   // heat systems 0 (heating) and 1 (hot water)

    // Event numbers (bits 0-6 of the code; bit 7 marks a beginning) and the channel
    // byte that goes with them.
    enum EventCode : uint8_t {
        FlowOutOfRange = 4,     // channel: heat system
        EmptyPipe = 16,         // channel: the flow meter's head
        CaseOpened = 26,        // channel 0
        ProgramRestart = 98,    // channel: reason bits, 0x01 power-on reset
        PowerFailure = 122,     // channel: reason bits, 0x04 brown-out
    };

    struct Hour {
        bool powered = true;     // false: the meter was off; it records nothing
        bool emptyPipe = false;  // heat system 0's pipe ran empty: no flow counted
        bool flowHigh = false;   // heat system 0's flow was above its limit
        float tOut = 0, t3 = 0;
        std::array<float, Systems> t1{}, t2{}, p1{}, p2{}, g1{}, g2{};   // °C, kgf/cm², t/h
    };

    // Readings of one heat system after a number of hours (Tu counts the meter's own
    // hours without power; Te those of a fault, the empty pipe's; flowHigh the operating
    // hours whose flow was above its limit, which a Dravel counts as Tgu instead of Tp).
    struct Readings {
        double q = 0, m1 = 0, m2 = 0, v1 = 0, v2 = 0, leak = 0;   // Gcal, t, m3, M1'-M2'
        double tp = 0, tu = 0, te = 0, flowHigh = 0;              // hours
    };

    // Means over the hours with power of a period (zeros when it had none).
    struct Means {
        float tOut = 0, t3 = 0, t1 = 0, t2 = 0, p1 = 0, p2 = 0;
    };

    struct Period {
        int firstHour = 0;   // the first hour covered
        int endHour = 0;     // one past the last hour covered
    };

    struct Event {
        QDateTime at;
        uint8_t code = 0;    // with bit 7 set when the event begins
        uint8_t channel = 0;
    };

    // From `first` 00:00 to the last whole hour at or before `until`.
    MeteringStory(const QDate &first, const QDateTime &until, uint32_t seed);

    int hourCount() const { return int(hours_.size()); }
    const Hour &hour(int i) const { return hours_[i]; }
    QDateTime hourEnd(int i) const;
    // Hours before the season count as none.
    Readings readingsAfter(int system, int hours) const;
    Means means(int system, const Period &period) const;

    // The records of an archive section, oldest first: 0 hourly (hours with power
    // only), 1 daily, 2 monthly, 3 yearly (whole periods before `until`), each section
    // led by the period just before the season (readings 0, no means).
    const QVector<Period> &periods(int section) const { return periods_[size_t(section)]; }
    // Date and hour 1 ... 24 of a period's last hour.
    void stampOf(const Period &period, int *day, int *month, int *year, int *hourOfDay) const;
    const QVector<Event> &events() const { return events_; }

private:
    void makeWeather(uint32_t seed);
    void placeIncidents(uint32_t seed);
    void sumUp();
    void makePeriods();
    int hourAt(const QDateTime &t) const;

    QDateTime first_;
    QVector<Hour> hours_;
    // Per system, the readings after i hours (i = 0 ... hour count).
    std::array<QVector<Readings>, Systems> after_;
    // Sums over the first i hours with power, and their count, for the means.
    std::array<QVector<std::array<double, 6>>, Systems> meanSums_;
    QVector<int> poweredBefore_;
    std::array<QVector<Period>, 4> periods_;
    QVector<Event> events_;
};

} // namespace sim
