// A server page shown from a window: the preferences window's page of further account options.
//
// The program has no browser control of its own: the page is handed to the desktop's web
// browser (xdg-open, as an argument vector, never through a shell). The window keeps a
// TCppWebBrowser inside the parent control, made on first use and owned by the parent's owner,
// which stays out of sight until the first page was handed over and then fills the parent
// with a note that the page is shown in the web browser.
//
// Differences from the page's first design, and why:
//   - The address is handed over only when it is a web address (http: or https:); anything
//     else, among them a text that begins with '-' and which the opener would read as an
//     option, is refused.
//   - No file is written into the program folder (which may be shared or read-only, and whose
//     fixed names another user could plant): the frame page of an indirect call is a new file
//     of a name of its own in the temporary folder, and no probe file is made to find the
//     program that opens web pages.
//   - The frame page writes the address with the characters that end an attribute or start
//     markup escaped (& < > " '), so an address cannot add markup to the page.
//   - The desktop's browser gives no version: the version check passes for any minimum, as
//     it does wherever no version can be read.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/extctrls.h"

class TWinControl;

// The stand-in for the browser control: a panel that hands each navigation to the desktop.
class TCppWebBrowser : public TPanel {
  public:
    explicit TCppWebBrowser(TComponent* owner);
    // Hands the address or local file to the desktop's browser; true when it was handed over.
    bool Navigate2(const AnsiString& target);
    // The last target handed over (empty before the first).
    AnsiString LastTarget() const { return last_; }

  private:
    AnsiString last_;
};

// Shows the address from the parent control: makes *browser inside the parent when it is
// null (out of sight, left 5000), then, unless the address is empty or not a web address or
// the browser is older than minimum_version, hands the page over (directly, or through a
// frame page with direct false) and lets the browser fill the parent. True when the page was
// handed over.
bool WebBrowserDoPage(TWinControl* parent, TCppWebBrowser** browser, AnsiString url,
                      AnsiString minimum_version, bool direct);

// False only when the browser's version is known and lower than the minimum ("major.minor");
// "4.0" needs no check.
bool InternetExplorerVersionOK(AnsiString minimum_version);
// Whether the version major.minor reaches the minimum ("major.minor", a missing minor 0).
bool VersionAtLeast(AnsiString minimum_version, int major, int minor);
// The version of the desktop's browser: none can be read here (false, both 0).
bool GetInternetExplorerVersion(int* major, int* minor);

// The frame page that shows the address in one frame of the whole height, without scroll
// bars; the address escaped for the attribute.
AnsiString WebBrowserFramePage(AnsiString url);
// The path of the last frame page written (empty before the first).
AnsiString WebBrowserFramePagePath();
