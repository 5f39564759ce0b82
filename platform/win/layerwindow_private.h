// The layer's window object, which an HWND points to. Inside the layer only: the message
// layer (messages.cpp), the window-manager calls (wndmgr.cpp) and the class library's forms
// and controls (platform/vcl) derive from it or use it; program code sees only HWND.
//
// A window has a window procedure (WindowProc), the styles the program set on it, and, while
// it exists on the screen, a Qt widget (Widget) that shows it. Three kinds exist: the hidden
// windows of a registered window class (messages.cpp), the windows of forms and controls
// (platform/vcl/controls.cpp), and proxies for the published windows of other processes
// (messages.cpp; IsRemote).
#pragma once

#include <string>
#include <vector>

#include "platform/win/windowtypes.h"

class QWidget;

// The property DoDragDropFiles sets on its source window's widget once a drag has run, so that
// a list view knows its rows were dragged between a press and its release (shell.h).
constexpr const char* kDraggedOutProperty = "qm_dragged_out";

class LayerWindow {
  public:
    LayerWindow();
    virtual ~LayerWindow();
    LayerWindow(const LayerWindow&) = delete;
    LayerWindow& operator=(const LayerWindow&) = delete;

    // Handles one message sent or posted to the window and gives its result.
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) = 0;

    // The widget that shows the window (for a child control: its own widget, not the top
    // level's); null for a proxy of another process's window.
    virtual QWidget* Widget() = 0;

    // The window's parent, or null for a top-level window.
    virtual LayerWindow* ParentWindow() { return nullptr; }

    // The class and title by which FindWindow finds the window.
    virtual std::string WindowClass() { return {}; }
    virtual std::string WindowTitle() { return {}; }

    // The published socket of another process's window; empty for our own windows.
    virtual std::string RemotePath() { return {}; }
    bool IsRemote() { return !RemotePath().empty(); }

    // What the window-manager calls (wndmgr.cpp) do to the window. The defaults act on the
    // widget; the windows of forms and controls go through the control's own properties.
    // Places the window (screen coordinates for a top-level window, else the parent's client
    // coordinates).
    virtual void Place(int x, int y, int width, int height);
    // Carries out a ShowWindow command (SW_HIDE, SW_SHOW, SW_MINIMIZE, SW_RESTORE ...).
    virtual void ShowCommand(int command);
    // The window's rectangle on the screen.
    virtual RECT ScreenRect();
    // The client area from its own top-left corner (GetClientRect); the default is the
    // widget's size.
    virtual RECT ClientRect();

    // Whether the window takes part in the z-order record (the desktop stand-in and the
    // proxies of other processes' windows do not).
    bool in_zorder = true;

    // The styles as GetWindowLong gives them. WS_EX_TOPMOST follows the top-most band.
    LONG style = WS_OVERLAPPEDWINDOW;
    LONG ex_style = 0;

    // Whether a pointer is a window that still exists in this process.
    static bool IsLive(const LayerWindow* window);

    // Marks widget as showing this window, so that hit-testing finds the window from it.
    void BindWidget(QWidget* widget);

    // The window that a widget or its nearest bound ancestor shows; null when none.
    static LayerWindow* FromWidget(QWidget* widget);

    // Every live top-level window of this process, bottom of the z-order first, as the layer
    // keeps it for the offscreen platform (where no window system keeps it).
    static std::vector<LayerWindow*> ZOrder();
    // Moves the window to the top of its band in that record.
    void RaiseInZOrder();
};

// Makes sure the Qt application object exists (the layer creates it on first need, so that
// program code and tests never have to). Safe to call often.
void QmEnsureGuiApplication();
