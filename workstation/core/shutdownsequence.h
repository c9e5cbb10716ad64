#pragma once
// The close of the workstation: the confirmation (FormCloseQuery), then saving the
// settings file and the control masks, releasing what the start-up built, closing the
// help viewer, asking the exchange program to quit when this workstation started it,
// and closing the database (FormClose).
#include <QString>

namespace ws {

struct WorkstationState;
class ViewsSeam;
class MonitoringSeam;

// What the main window does for the close.
class ShutdownHost {
public:
    virtual ~ShutdownHost() = default;
    // The window's current layout into the settings (column widths, window state,
    // the view toggles and the chosen view).
    virtual void storeWindowSettings(WorkstationState &state) = 0;
    // Windows and buffers the start-up made.
    virtual void releaseWindowResources() = 0;
};

class ShutdownSequence {
public:
    ShutdownSequence(WorkstationState &state, ShutdownHost &host, ViewsSeam &views,
                     MonitoringSeam &monitoring);

    // FormCloseQuery: true when the window may close.
    bool closeQuery();
    // FormClose: does its work only after a complete start-up.
    void close();

    static const QString WaitForOperationText;
    static const QString ConfirmQuitText;     // "Завершить работу программы ?"
    static const QString HelpWindowClass;     // "HH Parent"
    static const QString HelpWindowCaption;   // "Справочная система: Вельтрано"

private:
    void saveSettings();
    void saveControlMasks();
    void closeHelpViewer();
    void askExchangeToQuit();

    WorkstationState &state_;
    ShutdownHost &host_;
    ViewsSeam &views_;
    MonitoringSeam &monitoring_;
};

} // namespace ws
