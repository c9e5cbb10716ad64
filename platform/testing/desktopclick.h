#pragma once
// Test helper: a left click on a widget as the desktop delivers it. QTest's clicks
// reach the widget at once, whatever the program is doing; a desktop click waits in
// the window system's input queue until the event loop takes user input. Only such a
// click shows whether a window acts on the operator's clicks while it waits.
#include <QPointF>
#include <QPointingDevice>
#include <QWidget>
#include <QWindow>

class DesktopClick {
public:
    // Where the click lands: the centre of `widget`, which must be shown.
    explicit DesktopClick(QWidget *widget);
    // Queues press and release; callable from any thread (a simulated peer's, say).
    void queue() const;

private:
    QWindow *window_ = nullptr;  // read from other threads: no QPointer
    const QPointingDevice *mouse_ = nullptr;
    QPointF local_;
    QPointF global_;
};

// The close a window's title bar asks for, queued as the window system delivers it:
// unlike a close event sent straight to the window, it meets Qt's modal rules.
void queueDesktopClose(QWidget *window);
