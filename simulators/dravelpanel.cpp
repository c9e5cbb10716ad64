/*
 * Serves control requests from a script of two-line pages: a key request moves the current page
 * index, and display and line requests read the page it points at. answer() fills in only the
 * length, command byte and payload, leaving the frame around them to its caller. One mutex guards
 * the pages, index, flags and log, so values can be refreshed while requests are answered. The
 * index stays inside the script because each change either resets it to 0 or is range-checked.
 */
#include "simulators/dravelpanel.h"

#include "protocol/requestframe.h"

#include <QMutexLocker>

namespace sim {

namespace {

constexpr uint8_t SubKey = 1;
constexpr uint8_t SubLine1 = 0;
constexpr uint8_t SubLine2 = 2;
constexpr uint8_t SubDisplay = 10;
constexpr uint8_t SubRestart = 13;

// Display reply: 5 cursor, 6 mode, 7 field start, 8 field length, 9-56 the two lines,
// 57 the closing 0 byte.
constexpr int DisplayTextAt = 9 - 5;
// Line reply: the 24 characters at bytes 5-28.
constexpr int LineReplyLength = protocol::DravelMediumAnswer;

// Converts the text but does not pad it; fitted() brings a line to 24 bytes when it is sent.
DravelPanelPage page(const QString &l1, const QString &l2, uint8_t mode, uint8_t cursor = 0,
                     uint8_t fieldStart = 0, uint8_t fieldLength = 0)
{
    DravelPanelPage p;
    p.line1 = DravelFrontPanel::toPanelText(l1);
    p.line2 = DravelFrontPanel::toPanelText(l2);
    p.mode = mode;
    p.cursor = cursor;
    p.fieldStart = fieldStart;
    p.fieldLength = fieldLength;
    return p;
}

} // namespace

DravelFrontPanel::DravelFrontPanel()
{
    // showValues() relies on this layout: the greeting at index 0, the value pages right after it.
    pages_ = {page(QStringLiteral("ДРАВЕЛ-ВУ"), QStringLiteral("Меню: Вниз"), 1)};
    pages_ += valuePages({});
}

// The heat page and the edited G1 limit, as the meter's own display writes them.
QList<DravelPanelPage> DravelFrontPanel::valuePages(const DravelPanelValues &v)
{
    return {
        page(QString::asprintf("Q=%8.2f ", v.q) + QStringLiteral("Гкал"),
             QString::asprintf("t1=%6.1f t2=%6.1f", double(v.t1), double(v.t2)), 2, 30),
        page(QStringLiteral("Уставки G1"), QString::asprintf("Gmin=%7.3f", double(v.g1min)), 0, 0, 29, 5),
    };
}

void DravelFrontPanel::showValues(const DravelPanelValues &values)
{
    QMutexLocker lock(&mutex_);
    if (!defaultPages_)
        return;
    // The page index is left alone, so a refresh does not move the reader off the page being
    // shown.
    const QList<DravelPanelPage> shown = valuePages(values);
    for (int i = 0; i < shown.size(); ++i)
        pages_[i + 1] = shown[i];
}

QByteArray DravelFrontPanel::toPanelText(const QString &text)
{
    // Code page 866: А-п at 0x80-0xAF, р-я at 0xE0-0xEF; the rest as Latin-1.
    QByteArray out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        // Each UTF-16 unit gives one byte, so columns keep their places: Д (U+0414) becomes 0x84,
        // р (U+0440) becomes 0xE0. Letters outside the two ranges, such as Ё, become '?'.
        if (u >= 0x0410 && u <= 0x043F)
            out.append(char(0x80 + (u - 0x0410)));
        else if (u >= 0x0440 && u <= 0x044F)
            out.append(char(0xE0 + (u - 0x0440)));
        else if (u < 0x80)
            out.append(char(u));
        else
            out.append('?');
    }
    return out;
}

QByteArray DravelFrontPanel::fitted(const QByteArray &line)
{
    // Cutting first keeps the blank count from going negative; an empty line gives 24 blanks.
    QByteArray out = line.left(LineLength);
    out.append(QByteArray(LineLength - out.size(), ' '));
    return out;
}

void DravelFrontPanel::setPages(const QList<DravelPanelPage> &pages)
{
    QMutexLocker lock(&mutex_);
    pages_ = pages;
    // The old index could lie past the end of a shorter script. Clearing defaultPages_ also keeps
    // showValues() from writing to indexes 1 and 2, which the new script may not have.
    page_ = 0;
    defaultPages_ = false;
}

QList<DravelPanelPage> DravelFrontPanel::pages() const
{
    QMutexLocker lock(&mutex_);
    return pages_;
}

int DravelFrontPanel::currentPage() const
{
    QMutexLocker lock(&mutex_);
    return page_;
}

void DravelFrontPanel::setLineByLine(bool on)
{
    QMutexLocker lock(&mutex_);
    lineByLine_ = on;
}

QStringList DravelFrontPanel::log() const
{
    QMutexLocker lock(&mutex_);
    return log_;
}

void DravelFrontPanel::clearLog()
{
    QMutexLocker lock(&mutex_);
    log_.clear();
}

bool DravelFrontPanel::answer(const QByteArray &request, int &length, uint8_t &command, QByteArray &payload)
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    // The size is tested first, so no byte of a short request is read.
    if (request.size() < protocol::RequestFrameSize || b[4] != protocol::CMD_CONTROL)
        return false;
    QMutexLocker lock(&mutex_);
    // An empty script answers as a blank page in mode 1.
    const DravelPanelPage shown = pages_.isEmpty() ? DravelPanelPage() : pages_.at(page_);
    command = protocol::CMD_CONTROL;
    switch (b[5]) {
    case SubKey: {
        const uint8_t key = b[6];
        log_.append(QStringLiteral("key/%1").arg(key));
        int next = page_;
        // A page's own key table wins over the default meaning of Down and Up.
        if (shown.keys.contains(key))
            next = shown.keys.value(key);
        else if (key == KeyDown)
            next = page_ + 1;
        else if (key == KeyUp)
            next = page_ - 1;
        // A target outside the script leaves the page as it is: Down on page 2 of three gives 3
        // and is ignored, though the key is still logged and echoed.
        if (next >= 0 && next < pages_.size())
            page_ = next;
        length = protocol::DravelShortAnswer;
        payload = QByteArray(1, char(SubKey)) + char(key);
        return true;
    }
    case SubRestart:
        log_.append(QStringLiteral("restart"));
        page_ = 0;
        length = protocol::DravelShortAnswer;
        payload = QByteArray(1, char(SubRestart));
        return true;
    case SubDisplay: {
        length = protocol::DravelLongAnswer;
        // The long length is kept, but command 0 and an empty payload tell the reader that no
        // display is included.
        if (lineByLine_) {
            command = 0;
            payload.clear();
            return true;
        }
        // Four state bytes, two lines of 24 and the closing 0 make 53 bytes, filling reply bytes 5
        // to 57.
        payload = QByteArray(DisplayTextAt, '\0');
        payload[0] = char(shown.cursor);
        payload[1] = char(shown.mode);
        payload[2] = char(shown.fieldStart);
        payload[3] = char(shown.fieldLength);
        payload += fitted(shown.line1) + fitted(shown.line2);
        payload.append('\0');
        return true;
    }
    case SubLine1:
    case SubLine2:
        length = LineReplyLength;
        payload = fitted(b[5] == SubLine1 ? shown.line1 : shown.line2);
        return true;
    default:
        // Other control sub-commands are neither logged nor answered here, so the caller can offer
        // them elsewhere.
        return false;
    }
}

} // namespace sim
