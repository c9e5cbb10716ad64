/*
 * Fixes the click's target on construction, then posts it from stored values alone, so queue()
 * never touches the widget; moving the window in between leaves the click at the old spot.
 */
#include "platform/testing/desktopclick.h"

#include <qpa/qwindowsysteminterface.h>

DesktopClick::DesktopClick(QWidget *widget)
{
    QWidget *top = widget->window();
    // Null until the top-level window has a native window, hence the need to show it first.
    window_ = top->windowHandle();
    const QPoint centre = widget->rect().center();
    global_ = widget->mapToGlobal(QPointF(centre));
    // Relative to the top-level window, which receives the event, not to the widget.
    local_ = top->mapFromGlobal(global_);
    // Looked up here: the first look may register a default mouse, which must belong
    // to the application's thread.
    mouse_ = QPointingDevice::primaryPointingDevice();
}

void DesktopClick::queue() const
{
    using Input = QWindowSystemInterface;
    Input::handleMouseEvent<Input::AsynchronousDelivery>(window_, mouse_, local_, global_, Qt::LeftButton,
                                                          Qt::LeftButton, QEvent::MouseButtonPress);
    Input::handleMouseEvent<Input::AsynchronousDelivery>(window_, mouse_, local_, global_, Qt::NoButton,
                                                          Qt::LeftButton, QEvent::MouseButtonRelease);
}

void queueDesktopClose(QWidget *window)
{
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window->windowHandle());
}
