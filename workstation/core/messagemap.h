#pragma once
// Dispatch: the main window's message map for what the other programs post to it.
// Unknown messages (and 1124, which the remote console posts at its start and end)
// are left to the window.
#include "platform/messagebus.h"

namespace ws {

class ExchangeControl;
class MeterSearch;
class ArchivesSeam;
class ViewsSeam;

class WorkstationMessageMap {
public:
    WorkstationMessageMap(ExchangeControl &exchange, MeterSearch &search, ArchivesSeam &archives, ViewsSeam &views);
    // True when a handler took the message.
    bool Dispatch(const winmsg::Message &m);

private:
    ExchangeControl &exchange_;
    MeterSearch &search_;
    ArchivesSeam &archives_;
    ViewsSeam &views_;
};

} // namespace ws
