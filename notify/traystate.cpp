// The tray icon state (see traystate.h).
#include "notify/traystate.h"

#include "notify/guitray.h"
#include "platform/rtl/hotpath.h"
#include "prefs/store/preferences.h"
#include "runtime/iconcache.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"

const char* const kTrayIconFiles[kTrayPictureCount] = {
    "TrayNotConnected.ico", "TrayConnected.ico",   "TrayIdle.ico",     "TrayOffline.ico",
    "TrayConnecting.ico",   "TrayConnecting2.ico", "TrayCalendar.ico", "TrayMessage.ico",
    "TrayAlert1.ico",       "TrayAlert2.ico",
};

namespace {

HICON last_icon = nullptr;
bool icon_set = false; // last_icon was handed on (it may be null: no icon file, no own icon)
AnsiString last_hint;  // the hint handed on with it
// What last_hint was built from; it is built again only when one of them differs, since the
// tray is evaluated ten times a second and the hint is the same almost every time.
AnsiString hint_address;
bool hint_has_suffix = false;
AnsiString hint_suffix;
bool tray_started = false;
void (*tray_button_check)() = nullptr;
// The inputs of the last evaluation but the phase and the step, which count only while an
// alert waits or the session synchronises.
struct Seen {
    int alert_state = -1;
    int sync_state = -1;
    int own_status = -1;
};
Seen seen;

// The pictures' icon handles as the icon cache gave them, kept until the cache is emptied.
HICON picture_icons[kTrayPictureCount] = {};
int pictures_read_at_free = -1; // IconCacheFrees() when they were read; -1: not yet

int Read(int (*source)()) {
    return source ? source() : 0;
}

HICON PictureIcon(TrayPicture picture) {
    // Every picture is read into the icon cache at once; the state changes at every command
    // and tenth of a second, and the handles stay valid until the cache is emptied.
    if (pictures_read_at_free != IconCacheFrees()) {
        for (int i = 0; i < kTrayPictureCount; ++i)
            picture_icons[i] = IconFindOrLoad(kTrayIconFiles[i]).small;
        pictures_read_at_free = IconCacheFrees();
    }
    return picture_icons[static_cast<int>(picture)];
}

// The translated text the hint puts in brackets for the session's display state, or null.
const char* HintSuffix(int sync_state) {
    if (sync_state == 0) return lang_get("Not Connected");
    if (sync_state == 2) return lang_get("Synchronizing with server...");
    return nullptr;
}

} // namespace

TrayStateSources& TrayInputs() {
    static TrayStateSources sources;
    return sources;
}

TrayPicture TrayPresencePicture(int own_status) {
    switch (own_status) {
    case 2:
        return TrayPicture::kIdle;
    case 1:
        return TrayPicture::kOffline;
    default:
        return TrayPicture::kConnected;
    }
}

TrayPicture TrayPictureFor(int alert_state, int alert_phase, int sync_state, int sync_sub_state,
                           int own_status) {
    const bool first_half = alert_phase >= 0 && alert_phase <= 4;
    if (alert_state == 1 && first_half) return TrayPicture::kCalendar;
    if (alert_state == 3 && first_half) return TrayPicture::kMessage;
    if (alert_state != 0 && alert_state != 1 && alert_state != 3) {
        if (alert_phase >= 0 && alert_phase <= 3) return TrayPicture::kAlert1;
        if (alert_phase == 4 || alert_phase == 5) return TrayPicture::kAlert2;
        return TrayPresencePicture(own_status);
    }
    switch (sync_state) {
    case 1:
        return TrayPresencePicture(own_status);
    case 2:
        return sync_sub_state >= 2 && sync_sub_state <= 6 ? TrayPicture::kConnecting2
                                                          : TrayPicture::kConnecting;
    default:
        return TrayPicture::kNotConnected;
    }
}

AnsiString TrayHint(AnsiString address, int sync_state) {
    AnsiString hint = ProgramName();
    if (!address.IsEmpty()) hint += " - " + address;
    if (const char* suffix = HintSuffix(sync_state)) hint += AnsiString(" (") + suffix + ")";
    return hint;
}

HICON GetCurrentTrayIcon() {
    QM_TRACE();
    const TrayStateSources& in = TrayInputs();
    return PictureIcon(TrayPictureFor(Read(in.alert_state), Read(in.alert_phase),
                                      Read(in.sync_state), Read(in.sync_sub_state),
                                      Read(in.own_status)));
}

HICON TrayConnectedIcon() {
    return PictureIcon(TrayPresencePicture(Read(TrayInputs().own_status)));
}

void TrayStateChanged() {
    QM_TRACE();
    if (!tray_started) return;
    const TrayStateSources& in = TrayInputs();
    seen = Seen{Read(in.alert_state), Read(in.sync_state), Read(in.own_status)};
    HICON icon = GetCurrentTrayIcon();
    // The hint follows the state even where two states share a picture (or every state has
    // the stand-in picture): the tray is told whenever either changes.
    static const AnsiString no_address;
    const AnsiString& address = Preferences ? Preferences->upload_email : no_address;
    const int sync_state = Read(TrayInputs().sync_state);
    const char* suffix = HintSuffix(sync_state);
    const bool same_hint = icon_set && address == hint_address &&
                           (suffix ? hint_has_suffix && hint_suffix == suffix : !hint_has_suffix);
    if (same_hint && icon == last_icon) return;
    if (!same_hint) {
        hint_address = address;
        hint_has_suffix = suffix != nullptr;
        hint_suffix = suffix;
        const AnsiString hint = TrayHint(address, sync_state);
        // A hint built again the same (a state that shows no text of its own) is no change.
        if (icon_set && icon == last_icon && hint == last_hint) return;
        last_hint = hint;
    }
    last_icon = icon;
    icon_set = true;
    GuiTraySetIcon(icon, last_hint, 1);
}

QM_IDLE_PATH QM_UNTRACED void TrayTenthPassed() {
    if (!tray_started) return;
    const TrayStateSources& in = TrayInputs();
    const int alert_state = Read(in.alert_state);
    const int sync_state = Read(in.sync_state);
    static const AnsiString no_address;
    const AnsiString& address = Preferences ? Preferences->upload_email : no_address;
    if (alert_state == 0 && sync_state != 2 && alert_state == seen.alert_state &&
        sync_state == seen.sync_state && Read(in.own_status) == seen.own_status &&
        pictures_read_at_free == IconCacheFrees() && address == hint_address)
        return;
    TrayStateChanged();
}

void QuillmateTrayStart() {
    QM_TRACE();
    tray_started = true;
    TrayStateChanged();
    if (tray_button_check) tray_button_check();
}

bool QuillmateTrayVisible() {
    return tray_started;
}

void SetTrayButtonCheck(void (*check)()) {
    tray_button_check = check;
}

HICON TrayLastIcon() {
    return last_icon;
}
