/*
 * Catches a window system close aimed at one window while a modal dialog blocks it, and turns it
 * into a queued QWidget::close; other events go on to Qt's usual handling.
 */
#include "platform/widgets/blockedcloserelay.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

class BlockedCloseRelay::Handler : public QWindowSystemEventHandler {
public:
    explicit Handler(QWidget *window) : window_(window) {}

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Close && window_) {
            auto *close = static_cast<QWindowSystemInterfacePrivate::CloseEvent *>(event);
            QWindow *target = close->window.data();
            if (target && target == window_->windowHandle()
                && QGuiApplicationPrivate::instance()->isWindowBlocked(target)) {
                // Queued, so the window answers from the event loop after this handler has
                // returned. Returning true without calling the base class keeps Qt from processing
                // the close itself.
                QMetaObject::invokeMethod(window_.data(), &QWidget::close, Qt::QueuedConnection);
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    QPointer<QWidget> window_;
};

BlockedCloseRelay::BlockedCloseRelay(QWidget *window) : handler_(new Handler(window))
{
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(handler_);
}

BlockedCloseRelay::~BlockedCloseRelay()
{
    // Unhooked before the delete, or Qt would be left with a dangling handler.
    QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(handler_);
    delete handler_;
}
