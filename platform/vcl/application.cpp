// The application object: the loop over Qt's event dispatcher, OnIdle from its about-to-block
// notice, the exception handler of the dispatch point, and the hidden application window (see
// application.h).
#include "platform/vcl/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "platform/rtl/hotpath.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"

TApplication* Application = new TApplication(nullptr);

// The application window: hidden, top-level, movable and styleable like any window.
class TApplication::Window : public LayerWindow {
  public:
    explicit Window(TApplication* app) : app_(app) {}
    ~Window() override { delete widget_; }
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        switch (msg) {
        case WM_CLOSE:
            if (app_->MainForm())
                app_->MainForm()->Close();
            else
                app_->Terminate();
            return 0;
        case WM_SETICON: {
            // The application's icon is every window's that has none of its own: both sizes,
            // so that the desktop picks the one it draws.
            auto* icon = reinterpret_cast<HICON>(lparam);
            if (!qm::IsLayerIcon(icon)) return 0;
            (wparam == ICON_BIG ? big_ : small_) = icon;
            QIcon both;
            for (HICON each : {big_, small_})
                if (qm::IsLayerIcon(each)) both.addPixmap(QPixmap::fromImage(*each->image));
            QApplication::setWindowIcon(both);
            Widget()->setWindowIcon(both);
            return 0;
        }
        default:
            return 0;
        }
    }
    QWidget* Widget() override {
        if (!widget_) {
            qm::EnsureGuiApplication();
            widget_ = new QWidget(nullptr, Qt::Window);
            widget_->setWindowTitle(qm::ToQString(app_->Title()));
            widget_->setGeometry(0, 0, 1, 1);
            BindWidget(widget_);
        }
        return widget_;
    }
    std::string WindowClass() override { return "TApplication"; }
    std::string WindowTitle() override { return app_->Title().str(); }

  private:
    TApplication* app_;
    HICON big_ = nullptr, small_ = nullptr; // from WM_SETICON; not owned
    QWidget* widget_ = nullptr;
};

namespace {

void OnDispatchException(std::exception_ptr error) {
    TObject* sender = qm::g_dispatch_sender ? qm::g_dispatch_sender : Application;
    try {
        std::rethrow_exception(error);
    } catch (Exception& e) {
        Application->HandleException(sender, &e);
    } catch (const std::exception& e) {
        Exception wrapped(e.what());
        Application->HandleException(sender, &wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        Application->HandleException(sender, &wrapped);
    }
}

void OnQuit(int) {
    Application->Terminate();
}

void OnRemoteForeground(HWND) {
    TCustomForm* form = Screen->ActiveForm() ? Screen->ActiveForm() : Application->MainForm();
    if (form && form->Visible()) SetForegroundWindow(form->Handle());
}

// Connects the layer to Qt once the Qt application exists.
void Hook() {
    static bool hooked = false;
    if (hooked) return;
    qm::EnsureGuiApplication();
    hooked = true;
    qm::SetDispatchExceptionHandler(OnDispatchException);
    qm::SetQuitHandler(OnQuit);
    qm::SetForegroundHandler(OnRemoteForeground);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { Application->Idle(); });
}

} // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
    icon_.OnChange = TNotifyEvent(this, &TApplication::OnIconChange);
}

TApplication::~TApplication() {
    delete window_;
}

void TApplication::Initialize() {
    Hook();
    initialized_ = true;
}

void TApplication::Run() {
    Hook();
    if (!main_form_) return;
    if (ShowMainForm) {
        if (minimized_) main_form_->SetWindowState(wsMinimized);
        main_form_->Show();
    }
    LoopUntil([] { return false; });
}

void TApplication::Terminate() {
    terminated_ = true;
    // The dispatcher of the thread the application runs on (the calling thread may have none).
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(app->thread()))
            loop->wakeUp();
}

void TApplication::ProcessMessages() {
    Hook();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

QM_IDLE_PATH void TApplication::HandleMessage() {
    Hook();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

QM_IDLE_PATH void TApplication::Idle() {
    if (in_idle_ || !OnIdle) return;
    in_idle_ = true;
    bool done = true;
    qm::DispatchFrom(this, [&] { OnIdle(this, done); });
    in_idle_ = false;
    // Not done: look at the queue once more and call again instead of waiting.
    if (!done) QAbstractEventDispatcher::instance()->wakeUp();
}

// The title is also the name of every window shown without a caption of its own (an untitled
// message box, the colour chooser, a form whose caption is empty): the window system names
// such a window after the program, and would otherwise take the executable's file name.
void TApplication::SetTitle(const AnsiString& title) {
    title_ = title;
    qm::NameUntitledWindows();
    if (window_) window_->Widget()->setWindowTitle(qm::ToQString(title));
}

HWND TApplication::Handle() {
    if (!window_) {
        window_ = new Window(this);
        window_->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    }
    return window_;
}

void TApplication::OnIconChange(TObject*) {
    qm::EnsureGuiApplication();
    HICON icon = icon_.Handle();
    if (qm::IsLayerIcon(icon)) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon->image)));
}

void TApplication::Minimize() {
    if (minimized_) return;
    if (main_form_ && main_form_->Visible())
        main_form_->SetWindowState(wsMinimized);
    else
        MainFormStateChanged(wsMinimized);
}

void TApplication::Restore() {
    if (!minimized_) return;
    if (main_form_ && main_form_->Visible())
        main_form_->SetWindowState(wsNormal);
    else
        MainFormStateChanged(wsNormal);
}

void TApplication::MainFormStateChanged(TWindowState state) {
    bool minimized = state == wsMinimized;
    if (minimized == minimized_) return;
    minimized_ = minimized;
    if (minimized && OnMinimize) OnMinimize(this);
    if (!minimized && OnRestore) OnRestore(this);
}

void TApplication::FormActivated(TCustomForm*, bool active) {
    // The application is active while any of its forms is.
    bool now = active || QApplication::activeWindow() != nullptr;
    if (now == active_) return;
    active_ = now;
    if (now && OnActivate) OnActivate(this);
    if (!now && OnDeactivate) OnDeactivate(this);
}

void TApplication::HandleException(TObject* sender, Exception* e) {
    if (OnException)
        OnException(sender, e);
    else
        ShowException(e);
}

void TApplication::ShowException(Exception* e) {
    AnsiString text = e->Message;
    if (!text.IsEmpty() && text[text.Length()] != '.') text += ".";
    MessageBoxA(nullptr, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const char* text, const char* caption, int flags) {
    return MessageBoxA(nullptr, text, caption ? caption : title_.c_str(), static_cast<UINT>(flags));
}
