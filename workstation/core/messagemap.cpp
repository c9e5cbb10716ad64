/*
 * Routes messages posted to the main window to the object that handles them, passing wParam and
 * lParam through unchanged. Link state and ZUNET messages go to the exchange control, archive
 * messages to the archives, search and collector replies to the meter search, and the RVL list to
 * the views.
 */
#include "workstation/core/messagemap.h"

#include "protocol/messages.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/metersearch.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/views.h"

namespace ws {

// Only references are kept, so the four objects must outlive the map.
WorkstationMessageMap::WorkstationMessageMap(ExchangeControl &exchange, MeterSearch &search, ArchivesSeam &archives,
                                             ViewsSeam &views)
    : exchange_(exchange), search_(search), archives_(archives), views_(views)
{
}

bool WorkstationMessageMap::Dispatch(const winmsg::Message &m)
{
    switch (m.msg) {
    case protocol::WM_LINK_STATE: exchange_.OnLinkStateMessage(m.wParam, m.lParam); return true;
    case protocol::WM_ARCHIVE_READ: archives_.OnArchiveProgressMessage(m.wParam, m.lParam); return true;
    case protocol::WM_ARCHIVE_FILE: archives_.OnArchiveFileMessage(m.wParam, m.lParam); return true;
    case protocol::WM_METER_SEARCH: search_.OnSearchReplyMessage(m.wParam, m.lParam); return true;
    case protocol::WM_COLLECTOR: search_.OnCollectorMessage(m.wParam, m.lParam); return true;
    case protocol::WM_ZUNET_ADDRESS: exchange_.OnZunetAddressMessage(m.wParam, m.lParam); return true;
    case protocol::WM_RVL_LIST: views_.OnRvlListMessage(m.wParam, m.lParam); return true;
    case protocol::WM_ZUNET_PORT: exchange_.OnZunetPortMessage(m.wParam, m.lParam); return true;
    // False leaves the message to the caller, so a new message needs its own case here.
    default: return false;
    }
}

} // namespace ws
