#pragma once
// The title bar's close of a window that a modal dialog blocks. Qt drops such a close
// before the window sees it; a window that must answer it anyway (the dialog asks its
// own question first, as for a close sent over the bus) names itself here, and the
// close reaches it as a queued close() once the window system delivers it.
#include <QPointer>
#include <QWidget>

class BlockedCloseRelay {
public:
    // Relays the closes of `window` (a top-level widget) while this object lives.
    explicit BlockedCloseRelay(QWidget *window);
    ~BlockedCloseRelay();
    BlockedCloseRelay(const BlockedCloseRelay &) = delete;
    BlockedCloseRelay &operator=(const BlockedCloseRelay &) = delete;

private:
    class Handler;
    Handler *handler_;
};
