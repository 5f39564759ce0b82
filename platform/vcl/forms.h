// Forms (top-level windows) and the screen.
//
// A form is a TCustomForm; program forms derive from TForm and take the owner in their
// constructor. A form is created hidden and gets its window when it is first shown or its
// Handle is asked for. Show raises it; Close asks OnCloseQuery, then OnClose with the action
// (caHide by default), and closing the application's main form ends the application;
// ShowModal runs a nested loop until ModalResult is set (a button with a ModalResult sets it;
// Close sets mrCancel) and gives it. A form whose window another program destroys closes as
// when the user closes it (so that of the main form ends the program).
//
// Where the layer departs from the API, and why:
//   - Forms are not loaded from a resource: a derived form builds its controls in its
//     constructor, so there is no OnCreate event (the constructor takes its place).
//   - A form's window has no owner window (the API's WndParent): the window manager
//     places dialogs and taskbar buttons by the styles instead (WS_EX_TOOLWINDOW: no button).
//   - Position is applied when the window is first shown (poScreenCenter and poDesktopCenter
//     centre on the work area's screen, poMainFormCenter/poOwnerFormCenter on that form).
#pragma once

#include <vector>

#include "platform/vcl/controls.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

using TCloseEvent = Closure<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = Closure<void(TObject* Sender, bool& CanClose)>;

class TMainMenu;

class TCustomForm : public TWinControl {
  public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    // Shows the form (creating its window) and brings it to the front.
    void Show();
    void Hide();
    void SetVisible(bool visible) override;
    // Closes as described above. OnCloseQuery may refuse; OnClose may change the action.
    void Close();
    // Whether the form may close: OnCloseQuery's answer (true when it is not set).
    virtual bool CloseQuery();
    // Shows the form modally: the other forms are disabled, a nested loop runs (timers and
    // posted messages keep working) until ModalResult is not mrNone, then the form is hidden
    // and the result given. Raises EInvalidOperation ("Cannot make a visible window modal")
    // when the form is already showing.
    virtual int ShowModal();
    TModalResult ModalResult = mrNone;
    // Frees the form once the messages now queued have been handled.
    void Release();

    TFormBorderStyle BorderStyle() const { return border_style_; }
    void SetBorderStyle(TFormBorderStyle style);
    TWindowState WindowState() const { return window_state_; }
    void SetWindowState(TWindowState state);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormStyle FormStyle() const { return form_style_; }
    void SetFormStyle(TFormStyle style);

    TCanvas* Canvas() { return PaintCanvas(); }
    TIcon* Icon() { return &icon_; }
    bool Active() const;
    TWinControl* ActiveControl = nullptr;
    void SetFocus() override;
    // Whether the form's OnKeyDown, OnKeyPress and OnKeyUp see the keys of its controls before
    // they do (controls.h).
    bool KeyPreview = false;

    // An image of the form's client area as shown on the screen (under X11 read back from the
    // X server, offscreen rendered); the caller owns it.
    TBitmap* GetFormImage();

    int ClientWidth() const override;
    int ClientHeight() const override;
    TPoint ClientOrigin() const override;

    // The window's menu bar (null: none; menus.h). The form does not own the menu, and a menu
    // is the bar of one form at a time (setting it on another form takes it from this one).
    // The bar lies between the caption and the client area: the window keeps its size, and
    // ClientHeight, ClientOrigin and the children's places on the screen leave the bar out.
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // --- layer only ---------------------------------------------------------------------
    bool WidgetEvent(QEvent* event) override;
    void CreateHandle() override;
    bool IsModal() const { return modal_; }
    // The menu bar's keys for a key message of the form or of one of its controls (the items'
    // shortcuts, Alt alone, F10, Alt with an item's letter); true when the key was used.
    bool MenuKey(TMessage& message);
    // The bar's items or the form's width changed: the bar is laid out again and, when its
    // height changed, the client area and the children are placed again.
    void MenuBarChanged();
    TPoint WidgetClientOffset() const override;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void CreateParams(TCreateParams& params) override;
    void HandleCreated(const TCreateParams& params) override;
    void SystemShow(int command) override;
    void DefaultHandler(TMessage& message) override;
    void Paint() override;
    bool IsPainted() const override { return true; }
    void TextChanged() override;
    void DoShow();

  private:
    void ApplyPosition();
    void OnIconChange(TObject* sender);
    TFormBorderStyle border_style_ = bsSizeable;
    TWindowState window_state_ = wsNormal;
    TPosition position_ = poDesigned;
    TFormStyle form_style_ = fsNormal;
    TIcon icon_;
    bool modal_ = false;
    bool shown_once_ = false;
    bool closing_ = false;
    TMainMenu* menu_ = nullptr;
    int bar_height_ = 0; // the bar height the children were last placed for
};

class TForm : public TCustomForm {
  public:
    explicit TForm(TComponent* owner);
};

// The screen: the forms of the program, the active form, the cursor, and the desktop's size.
// The sizes come from the screen layout (wndmgr.h), which tests can set.
class TScreen : public TComponent {
  public:
    explicit TScreen(TComponent* owner);

    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int i) const { return forms_.at(static_cast<size_t>(i)); }
    TCustomForm* ActiveForm() const;

    // The program-wide cursor: crDefault lets each control show its own.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    int Width() const;
    int Height() const;
    int DesktopLeft() const { return 0; }
    int DesktopTop() const { return 0; }
    int DesktopWidth() const { return Width(); }
    int DesktopHeight() const { return Height(); }
    TRect WorkAreaRect() const;
    int PixelsPerInch() const;

    // --- layer only ---------------------------------------------------------------------
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);

  private:
    std::vector<TCustomForm*> forms_;
    TCursor cursor_ = crDefault;
};
extern TScreen* Screen;
