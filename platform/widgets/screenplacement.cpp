#include "platform/widgets/screenplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace placement {

QRect insideArea(const QRect &stored, const QRect &available)
{
    if (available.isEmpty())
        return stored;
    // A window larger than the area keeps its size and starts at the area's corner:
    // its title bar and first controls stay reachable.
    QRect r = stored;
    r.moveLeft(std::clamp(r.left(), available.left(), std::max(available.left(), available.right() + 1 - r.width())));
    r.moveTop(std::clamp(r.top(), available.top(), std::max(available.top(), available.bottom() + 1 - r.height())));
    return r;
}

QRect availableAreaFor(const QRect &stored)
{
    const QScreen *screen = QGuiApplication::screenAt(stored.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

// What the frame adds around the client area: left/top and the whole of it.
struct FrameMargins {
    QPoint topLeft;
    QSize extra;
};

FrameMargins frameOf(const QWidget &window)
{
    const QRect frame = window.frameGeometry(), client = window.geometry();
    return {client.topLeft() - frame.topLeft(), frame.size() - client.size()};
}

} // namespace

namespace {

// A window not shown yet has no frame: once it is shown and its frame is known, it is
// kept inside the screen again, frame and all.
class FrameCheckOnShow : public QObject {
public:
    explicit FrameCheckOnShow(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(parent());
            const QRect frame = window->frameGeometry();
            const QRect placed = insideArea(frame, availableAreaFor(frame));
            if (placed.topLeft() != frame.topLeft())
                window->move(placed.topLeft());
            deleteLater();
            window->removeEventFilter(this);
        }
        return false;
    }
};

void checkFrameWhenShown(QWidget &window)
{
    static const char *const kPending = "placementFrameCheckPending";
    if (window.isVisible() || window.property(kPending).toBool())
        return;
    window.setProperty(kPending, true);
    auto *check = new FrameCheckOnShow(window);
    QObject::connect(check, &QObject::destroyed, &window, [w = &window] { w->setProperty(kPending, false); });
}

} // namespace

void restoreGeometry(QWidget &window, const QRect &stored)
{
    const FrameMargins f = frameOf(window);
    const QRect framed(stored.topLeft() - f.topLeft, stored.size() + f.extra);
    const QRect placed = insideArea(framed, availableAreaFor(framed));
    window.setGeometry(QRect(placed.topLeft() + f.topLeft, placed.size() - f.extra));
}

void restorePosition(QWidget &window, const QPoint &storedTopLeft)
{
    const QRect framed(storedTopLeft, window.frameGeometry().size());
    window.move(insideArea(framed, availableAreaFor(framed)).topLeft());
    checkFrameWhenShown(window);
}

} // namespace placement
