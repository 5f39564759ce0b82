// Files dropped on a window, from Qt's drop events (see shell.h).
#include "platform/win/shell.h"

#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"

namespace {

// The widget's property that names the window its drops go to.
constexpr const char* kDropWindow = "qm_drop_window";
// The widget's property that says the window is asked at every move (DragAskOnMove).
constexpr const char* kDropAsk = "qm_drop_ask";

LayerWindow* DropWindowOf(QObject* watched) {
    auto* window = reinterpret_cast<LayerWindow*>(watched->property(kDropWindow).value<quintptr>());
    return LayerWindow::IsLive(window) ? window : nullptr;
}

LPARAM PointParam(const QPoint& at) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
}

// Whether the window takes the drag's paths at the point: always, unless it asks to be asked.
bool WindowTakes(QObject* watched, const std::vector<std::string>& paths, const QPoint& at) {
    if (!watched->property(kDropAsk).toBool()) return true;
    LayerWindow* window = DropWindowOf(watched);
    if (!window) return false;
    HDROP handle = MakeDropHandle(paths, POINT{at.x(), at.y()});
    const LRESULT effect = SendMessageA(window, WM_DRAGOVERFILES,
                                        reinterpret_cast<WPARAM>(handle), PointParam(at));
    DragFinish(handle);
    return effect == DROPEFFECT_COPY;
}

// The local paths among the drag's addresses.
std::vector<std::string> LocalPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths.push_back(path.toUtf8().toStdString());
    }
    return paths;
}

class DropFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const std::vector<std::string> paths = LocalPaths(drag->mimeData());
            // The entry is taken for any local files (a refused entry gets no moves at all);
            // the move that follows it at once, and every later one, asks the window.
            const bool asked = event->type() == QEvent::DragMove;
            if (paths.empty() ||
                (asked && !WindowTakes(watched, paths, drag->position().toPoint()))) {
                // A move event refused is refused for this point only: the next move asks again.
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> paths = LocalPaths(drop->mimeData());
            LayerWindow* window = DropWindowOf(watched);
            if (paths.empty() || !window) {
                drop->ignore();
                return true;
            }
            const QPoint at = drop->position().toPoint();
            HDROP handle = MakeDropHandle(paths, POINT{at.x(), at.y()});
            const LPARAM point = PointParam(at);
            if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), point)) {
                DragFinish(handle);
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            return false;
        }
    }
};

DropFilter* Filter() {
    static DropFilter* filter = [] {
        QmEnsureGuiApplication();
        return new DropFilter;
    }();
    return filter;
}

} // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
    if (!LayerWindow::IsLive(window)) return;
    QWidget* widget = window->Widget();
    if (!widget) return;
    if (accept) {
        widget->setProperty(kDropWindow,
                            QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(window)));
        widget->setAcceptDrops(true);
        widget->installEventFilter(Filter());
    } else {
        widget->removeEventFilter(Filter());
        widget->setAcceptDrops(false);
        widget->setProperty(kDropWindow, QVariant());
    }
}

void DragAskOnMove(HWND window, BOOL ask) {
    if (!LayerWindow::IsLive(window)) return;
    QWidget* widget = window->Widget();
    if (!widget) return;
    widget->setProperty(kDropAsk, ask ? QVariant(true) : QVariant());
}
