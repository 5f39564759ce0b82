// A server page shown through the desktop's web browser (see webbrowser.h).
#include "lang/webbrowser.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "controls/linkopen.h"
#include "platform/rtl/files.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/files.h"
#include "platform/win/handover.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

namespace {

// One path for the whole process, not one per panel: an indirect page shown from any parent
// deletes the file of the one before it.
AnsiString frame_page_path;

bool IsWebAddress(const AnsiString& url) {
    AnsiString lower = url.LowerCase();
    return lower.Pos("http://") == 1 || lower.Pos("https://") == 1;
}

// One pass over the input, so the entities added here are not escaped again: a'&b becomes
// a&#39;&amp;b. The frame page puts SRC in single quotes, which makes the ' case the one that
// keeps an address inside its attribute.
std::string AttributeEscaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; p++) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

// A new file of a name of its own in the temporary folder, made here and nowhere else.
AnsiString NewFramePageFile() {
    char folder[1000];
    DWORD n = GetTempPathA(sizeof folder, folder);
    // 0 means failure; a value of the buffer's size or more means the folder did not fit and the
    // buffer holds no usable path.
    if (n == 0 || n >= sizeof folder) return "";
    static unsigned counter = static_cast<unsigned>(std::time(nullptr));
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string path =
            std::string(folder) + "quillmate-web-page-" + std::to_string(counter++) + ".htm";
        // CREATE_NEW fails on a name that already exists, so a file already there is never opened
        // or overwritten; the loop then tries the next number.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        // The file is opened with no sharing, so the handle must go before the caller opens the
        // path again to write the page.
        CloseHandle(file);
        return AnsiString(path.c_str());
    }
    return "";
}

} // namespace

TCppWebBrowser::TCppWebBrowser(TComponent* owner) : TPanel(owner) {
    SetBevelOuter(bvNone);
    SetCaption("");
}

bool TCppWebBrowser::Navigate2(const AnsiString& target) {
    QM_TRACE();
    if (!dolink(target.c_str())) return false;
    last_ = target;
    SetCaption(alang_get("The page is shown in your web browser."));
    return true;
}

// Minors compare as whole numbers, so 5.10 is above 5.9. With "5.5" against 5.1 the majors are
// equal and 1 < 5, which gives false. Text that is no number counts as 0.
bool VersionAtLeast(AnsiString minimum_version, int major, int minor) {
    std::string wanted = minimum_version.c_str();
    if (wanted.size() > 99) wanted.resize(99);
    size_t point = wanted.find('.');
    // The minor must be read before the resize below cuts the text at the point.
    int wanted_minor = point == std::string::npos ? 0 : std::atoi(wanted.c_str() + point + 1);
    if (point != std::string::npos) wanted.resize(point);
    int wanted_major = std::atoi(wanted.c_str());
    return !(major < wanted_major || (major == wanted_major && minor < wanted_minor));
}

bool GetInternetExplorerVersion(int* major, int* minor) {
    *major = 0;
    *minor = 0;
    return false;
}

bool InternetExplorerVersionOK(AnsiString minimum_version) {
    if (minimum_version == "4.0") return true;
    int major = 0, minor = 0;
    if (!GetInternetExplorerVersion(&major, &minor)) return true;
    return VersionAtLeast(minimum_version, major, minor);
}

AnsiString WebBrowserFramePage(AnsiString url) {
    std::string page = "<HTML>\n<HEAD></HEAD><FRAMESET ROWS='100%,*' frameborder=no "
                       "framespacing=0><FRAME name='documentframe' SRC='";
    page += AttributeEscaped(url.c_str());
    page += "' scrolling='no'></FRAME></FRAMESET></HTML>";
    return AnsiString(page.c_str());
}

AnsiString WebBrowserFramePagePath() {
    return frame_page_path;
}

// The panel is made before the address is checked, so a refused or empty address still leaves a
// hidden panel in *browser for later calls.
bool WebBrowserDoPage(TWinControl* parent, TCppWebBrowser** browser, AnsiString url,
                      AnsiString minimum_version, bool direct) {
    QM_TRACE();
    if (!*browser) {
        try {
            auto* made = new TCppWebBrowser(parent->Owner());
            made->SetVisible(false);
            made->TabStop = true;
            made->SetLeft(5000);
            made->SetParent(parent);
            *browser = made;
        } catch (const Exception&) {
        }
    }
    if (!*browser || url.IsEmpty()) return false;
    // Checked ahead of the frame page, so indirect calls are covered too; Navigate2 cannot check,
    // since its target may be a local path.
    if (!IsWebAddress(url)) {
        emsg("not a web address, not shown: %s", url.c_str());
        return false;
    }
    try {
        if (!InternetExplorerVersionOK(minimum_version)) {
            dmsg("IE NOT OK");
            return false;
        }
        AnsiString target = url;
        if (!direct) {
            // The previous frame page has served its turn.
            if (!frame_page_path.IsEmpty()) rtl_unlink(frame_page_path.c_str());
            frame_page_path = NewFramePageFile();
            FILE* file =
                frame_page_path.IsEmpty() ? nullptr : rtl_fopen(frame_page_path.c_str(), "w");
            // Without a frame file the target stays the address itself, and the page is handed
            // over directly.
            if (file) {
                std::fputs(WebBrowserFramePage(url).c_str(), file);
                // Closed before the handover, so that the browser finds the complete page on disk.
                std::fclose(file);
                target = frame_page_path;
            }
        }
        if (!(*browser)->Navigate2(target)) return false;
        (*browser)->SetAlign(alClient);
        (*browser)->SetVisible(true);
        return true;
    } catch (const Exception&) {
        dmsg("set url exception");
        return false;
    }
}
