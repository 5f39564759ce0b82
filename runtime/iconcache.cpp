// The icon cache over the system layer's icon extraction.
#include "runtime/iconcache.h"

#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "platform/vcl/application.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "runtime/alist.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// Maps full icon paths to pairs of handles in a list that is searched from the start.
// IconFindOrLoad fills it, and both the window and the application icon functions go through that
// one lookup. IconCacheFree destroys the handles and raises the counter that tells callers their
// kept handles are out of date. LoadIcon stands apart: it neither reads nor changes the list.
AList<IconCacheElement> icon_cache;
int frees = 0;

HICON ApplicationIcon() {
    return Application ? Application->Icon()->Handle() : nullptr;
}

} // namespace

IconCacheElement IconFindOrLoad(AnsiString name) {
    QM_TRACE();
    AnsiString path = PathFile(name);
    for (int i = 0; i < icon_cache.Count(); ++i)
        if (icon_cache.Item(i).file == path) return icon_cache.Item(i);
    IconCacheElement element;
    element.file = path;
    if (lib_exists(path.c_str())) ExtractIconEx(path.c_str(), 0, &element.large, &element.small, 1);
    // This handle is borrowed from the application, not extracted, so IconCacheFree has to
    // recognise it and leave it alone. A missing large icon gets no such substitute.
    if (!element.small) element.small = ApplicationIcon();
    icon_cache.Add(element);
    dmsg("Adding icon entry %d (%s)", icon_cache.Count() - 1, path.c_str());
    return element;
}

void SetWindowIcon(HWND window, AnsiString name) {
    QM_TRACE();
    // The messages below are posted, not sent, so the handles must still exist when the window
    // gets round to them.
    IconCacheElement element = IconFindOrLoad(name);
    if (element.large)
        PostMessage(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(element.large));
    if (element.small)
        PostMessage(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(element.small));
}

void SetWindowIcon(HWND window) {
    QM_TRACE();
    SetWindowIcon(window, "Main.ico");
}

void LoadAppIcon(AnsiString name) {
    QM_TRACE();
    dmsg("width=%d", Application->Icon()->Width());
    dmsg("iw=%d", GetSystemMetrics(SM_CXICON));
    // The lookup inside SetWindowIcon then finds this entry, so the file is not extracted twice.
    IconFindOrLoad(name);
    SetWindowIcon(Application->Handle(), name);
}

void IconCacheFree() {
    QM_TRACE();
    HICON application_icon = ApplicationIcon();
    for (int i = 0; i < icon_cache.Count(); ++i) {
        IconCacheElement& element = icon_cache.Item(i);
        if (element.small && element.small != application_icon) DestroyIcon(element.small);
        if (element.large) DestroyIcon(element.large);
    }
    icon_cache.Clear();
    // Counts even when the cache was already empty, so a change means only that handles must be
    // asked for again.
    ++frees;
}

TIcon* LoadIcon(AnsiString path) {
    QM_TRACE();
    if (!lib_exists(path.c_str())) return nullptr;
    TIcon* icon = new TIcon();
    try {
        icon->LoadFromFile(path);
    } catch (Exception&) {
        // The caller owns nothing until the return at the end, so both failure paths delete the
        // object themselves.
        delete icon;
        return nullptr;
    }
    if (icon->Empty()) {
        delete icon;
        return nullptr;
    }
    return icon;
}

int IconCacheCount() {
    return icon_cache.Count();
}

int IconCacheFrees() {
    return frees;
}
