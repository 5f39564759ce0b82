// Scroll positions read from the window's Qt scroll area (see scrollpos.h).
#include "platform/vcl/scrollpos.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "platform/win/layerwindow_private.h"

int GetScrollPos(HWND window, int bar) {
    if (!LayerWindow::IsLive(window)) return 0;
    auto* area = qobject_cast<QAbstractScrollArea*>(window->Widget());
    if (!area) return 0;
    if (bar == SB_HORZ) return area->horizontalScrollBar()->value();
    if (bar == SB_VERT) return area->verticalScrollBar()->value();
    return 0;
}
