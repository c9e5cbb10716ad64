#pragma once
// The front panel of a simulated Dravel heat computer: a two-line display of 24
// characters a line held in code page 866, the cursor, the display mode and the field
// being edited, and a script of pages that the keys step through. It answers the
// control command's key (13/1/code), full display (13/10), line (13/0, 13/2) and
// restart (13/13) requests and logs every key and restart.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include <cstdint>

namespace sim {

struct DravelPanelPage {
    QByteArray line1, line2;    // code page 866, padded with blanks or cut to 24
    uint8_t cursor = 0;         // 0-47 (24-47 = line 2)
    uint8_t mode = 1;           // 0 field edited, 2 cursor shown, else plain
    uint8_t fieldStart = 0;     // 0-47
    uint8_t fieldLength = 0;
    // Key code -> page index it leads to. Keys not listed: Down (2) goes to the next
    // page, Up (10) to the previous one, any other key stays.
    QMap<uint8_t, int> keys;
};

// What the panel's value pages show of the meter: heat system 0's heat reading (Gcal),
// its supply and return temperatures and the lower limit of its first flow.
struct DravelPanelValues {
    double q = 0;
    float t1 = 0, t2 = 0, g1min = 0;
};

class DravelFrontPanel {
public:
    static constexpr int LineLength = 24;
    static constexpr uint8_t KeyDown = 2;
    static constexpr uint8_t KeyUp = 10;

    // A panel of three pages: a greeting, the heat values and a field being edited.
    DravelFrontPanel();

    // The value pages of the default script show these; pages given by setPages stay.
    void showValues(const DravelPanelValues &values);
    // Pages of their own; the meter's values no longer change them.
    void setPages(const QList<DravelPanelPage> &pages);
    QList<DravelPanelPage> pages() const;
    int currentPage() const;
    // The full-display request is answered with byte 4 = 0 (no display in it): the
    // program must read the two lines one by one.
    void setLineByLine(bool on);

    // Keys as "key/N" and restarts as "restart", oldest first.
    QStringList log() const;
    void clearLog();

    // The answer to a control request: its length, its command byte and the bytes
    // that go from byte 5 on; false when the request is no panel request.
    bool answer(const QByteArray &request, int &length, uint8_t &command, QByteArray &payload);

    // Text in code page 866 for a line (Cyrillic letters of the display set only).
    static QByteArray toPanelText(const QString &text);

private:
    static QList<DravelPanelPage> valuePages(const DravelPanelValues &values);
    static QByteArray fitted(const QByteArray &line);

    mutable QMutex mutex_;
    QList<DravelPanelPage> pages_;
    int page_ = 0;
    bool lineByLine_ = false;
    bool defaultPages_ = true;
    QStringList log_;
};

} // namespace sim
