#pragma once
// The exchange window's image lists, drawn at run time: tree icons (ImageList1, by
// image index 12-19), status icons (ImageList2, 2 stopped and 3 running) and tray
// icons (ImageList3, by TrayState).
#include <QIcon>
#include <QPixmap>

namespace exchange {

QIcon treeIcon(int imageIndex);
QPixmap statusImage(bool running);
QIcon trayIcon(int trayState);

} // namespace exchange
