// The application object (the global Application) and its message loop.
//
// Run shows the main form (the first form made with CreateForm, unless ShowMainForm is false)
// and handles events until Terminate is called, the main form closes or WM_QUIT arrives
// (PostQuitMessage). Without a main form Run returns at once, as the API's does.
//
// OnIdle is called each time the queue has drained, in Run and in every nested loop
// (ShowModal); Done starts true, which means "wait for the next event"; a handler that sets
// it false is called again at once after the queue was looked at once more.
//
// Every exception that a handler lets escape (events, timers, posted messages, painting)
// reaches HandleException: OnException when it is set, otherwise ShowException (a message box
// through the dialog provider, dialogs.h). The loop goes on.
//
// Handle is a real hidden top-level window: it can be moved, shown, hidden and styled with
// the window-manager calls; WM_CLOSE posted to it closes the main form (with no main form it
// ends the application); WM_SETICON sets the application's icon (its big and its small icon
// together), which every window without an icon of its own shows.
//
// Where the layer departs from the API, and why: the application window shows no taskbar entry of
// its own when shown (the window manager decides by its styles); OnMinimize and OnRestore
// follow the main form's minimising, since the application window is never what the user
// minimises here.
#pragma once

#include <atomic>

#include "platform/vcl/forms.h"

using TIdleEvent = Closure<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = Closure<void(TObject* Sender, Exception* E)>;

class TApplication : public TComponent {
  public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Makes the Qt application object; safe to call more than once.
    void Initialize();
    // Makes a form of class T owned by the application into ref; the first becomes MainForm.
    template <class T> void CreateForm(T*& ref) {
        ref = new T(this);
        if (!main_form_) main_form_ = ref;
    }
    void Run();
    // Ends Run and every nested loop (a modal form gives mrCancel). May be called from any
    // thread: the loop of the user-interface thread is woken to see it.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // For tests (application_testing.h): forgets an earlier Terminate, which ends every loop
    // for the rest of the process, so that later tests of the same process run loops again.
    void ForgetTerminateForTesting() { terminated_ = false; }
    // Handles every event that is waiting, then returns.
    void ProcessMessages();
    // Waits for one event and handles it (with OnIdle when the queue has drained).
    void HandleMessage();

    TCustomForm* MainForm() const { return main_form_; }
    void SetMainForm(TCustomForm* form) { main_form_ = form; }
    bool ShowMainForm = true;

    AnsiString Title() const { return title_; }
    void SetTitle(const AnsiString& title);
    TIcon* Icon() { return &icon_; }
    // The application window (see above).
    HWND Handle();

    void Minimize();
    void Restore();
    bool Minimized() const { return minimized_; }
    // Whether one of the application's forms is the active window.
    bool Active() const { return active_; }

    // Hands an exception to OnException or ShowException.
    void HandleException(TObject* sender, Exception* e);
    // Shows the exception's message in a message box (through the dialog provider).
    void ShowException(Exception* e);
    // A message box titled caption (the application's title when null); flags are the
    // MB_ values of dialogs.h; gives the ID of the button pressed.
    int MessageBox(const char* text, const char* caption, int flags);

    TIdleEvent OnIdle;
    TExceptionEvent OnException;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

    // --- layer only ---------------------------------------------------------------------
    // A form was activated or deactivated, minimised or restored.
    void FormActivated(TCustomForm* form, bool active);
    void MainFormStateChanged(TWindowState state);
    // Runs a loop until done() is true or the application terminates.
    template <class Pred> void LoopUntil(Pred done) {
        while (!done() && !terminated_)
            HandleMessage();
    }
    // Called from the event dispatcher just before it waits.
    void Idle();

  private:
    class Window;
    void OnIconChange(TObject* sender);
    TCustomForm* main_form_ = nullptr;
    AnsiString title_;
    TIcon icon_;
    Window* window_ = nullptr;
    std::atomic<bool> terminated_{false};
    bool minimized_ = false;
    bool active_ = false;
    bool in_idle_ = false;
    bool initialized_ = false;
};
extern TApplication* Application;
