// Files dragged out of a window to the desktop's drag and drop (see shell.h).
#include "platform/win/shell.h"

#include <QByteArray>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/layerwindow_private.h"

namespace {

DragFilesScript& Script() {
    static DragFilesScript script;
    return script;
}

// A drag of DoDragDropFiles is running (its loop may reach the call again).
bool dragging = false;

bool KeptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    for (unsigned char c : path) {
        if (KeptAsIs(c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

} // namespace

std::string FileUriList(const std::vector<std::string>& paths) {
    std::string list;
    for (std::string path : paths) {
        std::replace(path.begin(), path.end(), '\\', '/');
        list += FileUri(path) + "\r\n";
    }
    return list;
}

void SetDragFilesScript(DragFilesScript script) {
    Script() = std::move(script);
}

HRESULT DoDragDropFiles(HWND window, const std::vector<std::string>& paths, DWORD ok_effects,
                        DWORD* effect) {
    if (effect) *effect = DROPEFFECT_NONE;
    if (paths.empty() || !(ok_effects & DROPEFFECT_COPY)) return E_INVALIDARG;
    DragFilesRequest request{window, paths, std::string(), ok_effects};
    for (std::string& path : request.paths) {
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.empty() || path[0] != '/') return E_INVALIDARG;
    }
    if (!LayerWindow::IsLive(window) || !window->Widget()) return E_INVALIDARG;
    if (dragging) return E_UNEXPECTED;
    request.uri_list = FileUriList(request.paths);

    DWORD taken = DROPEFFECT_NONE;
    struct Running {
        Running() { dragging = true; }
        ~Running() { dragging = false; }
    };
    if (Script()) {
        Running running;
        taken = Script()(request);
    } else {
        // A drag that no held button could end would hold the pointer until the next click.
        if (QGuiApplication::mouseButtons() == Qt::NoButton) return DRAGDROP_S_CANCEL;
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(request.uri_list));
        // Qt deletes the drag once it has ended (and with its source widget, should that go
        // during the drag). No pixmap is set: none is shown.
        auto* drag = new QDrag(window->Widget());
        drag->setMimeData(data);
        Running running;
        window->Widget()->setProperty(kDraggedOutProperty, true);
        const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
        if (action == Qt::CopyAction) taken = static_cast<DWORD>(DROPEFFECT_COPY);
    }
    if (!(taken & DROPEFFECT_COPY)) return DRAGDROP_S_CANCEL;
    if (effect) *effect = static_cast<DWORD>(DROPEFFECT_COPY);
    return DRAGDROP_S_DROP;
}
