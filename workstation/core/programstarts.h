#pragma once
// The main window's commands that start the other programs of the system: the
// remote console for the selected heat system, the collector archive reader, and
// the help viewer.
#include "workstation/core/meterstate.h"

#include <QString>
#include <QStringList>

namespace ws {

struct WorkstationState;
class ViewsSeam;

// The remote console's switches for a heat system: /pCOMn /n<number> /k<Nk + 1>
// /m<telephone> /d<modem>, and for a network meter (COM port 0) /i<address>
// /t<port>. One argument per switch; nothing passes through a shell.
QStringList consoleArguments(const MeterState &record);

// The help viewer is a window of this program ("HH Parent", "Справочная система:
// Вельтрано" on the message bus).
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Shows the file; false when it cannot.
    virtual bool open(const QString &path) = 0;
    // Restores the window and brings it to the front.
    virtual void raise() = 0;
};

class ProgramStarts {
public:
    ProgramStarts(WorkstationState &state, ViewsSeam &views, HelpViewer &help);

    void startRemoteConsole();
    void startCollectorReader();
    void showHelp();

    // Program folder + "Help/HelpVeltrano.html".
    QString helpFilePath() const;

    static const QString HelpWindowClass;     // "HH Parent"
    static const QString HelpWindowCaption;   // "Справочная система: Вельтрано"

private:
    void launch(const QString &module, const QStringList &arguments);

    WorkstationState &state_;
    ViewsSeam &views_;
    HelpViewer &help_;
};

} // namespace ws
