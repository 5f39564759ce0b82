// Window classes, hidden windows, the posted-message queue, registered messages and the
// cross-process side of FindWindow/SendMessage (see messages.h and layerwindow_private.h).
#include "platform/win/messages.h"
#include "platform/rtl/hotpath.h"
#include "platform/win/windownumber.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/dispatch.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/otherwindows_private.h"
#include "platform/win/remotereader_private.h"
#include "platform/win/remotewindow_private.h"
#include "platform/win/runtimefolder_private.h"

// ---------------------------------------------------------------------------------------------
// The dispatch point's handler.

namespace qm {

namespace {
std::atomic<DispatchExceptionHandler> g_exception_handler{nullptr};
}

void SetDispatchExceptionHandler(DispatchExceptionHandler handler) {
    g_exception_handler = handler;
}

void DispatchException(std::exception_ptr error) {
    DispatchExceptionHandler handler = g_exception_handler;
    if (handler) {
        try {
            handler(error);
            return;
        } catch (...) {
            // The handler itself failed: fall through to the last resort below.
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmate: unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quillmate: unhandled exception\n");
    }
}

} // namespace qm

// ---------------------------------------------------------------------------------------------
// The window registry.

namespace {

// The set of live windows is read by PostMessage on any thread while the user-interface
// thread makes and destroys windows: every access holds this lock. The published paths of
// other processes' windows are kept beside it, so that a post from another thread never
// calls into a window object that may be in the middle of its destruction.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<const LayerWindow*>& LiveWindows() {
    static std::unordered_set<const LayerWindow*> live;
    return live;
}

std::unordered_map<const LayerWindow*, std::string>& RemotePaths() {
    static std::unordered_map<const LayerWindow*, std::string> paths;
    return paths;
}

std::vector<LayerWindow*>& ZOrderList() {
    static std::vector<LayerWindow*> order;
    return order;
}

constexpr const char* kWindowProperty = "qm_layer_window";

} // namespace

LayerWindow::LayerWindow() {
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        LiveWindows().insert(this);
    }
    ZOrderList().push_back(this);
}

LayerWindow::~LayerWindow() {
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        LiveWindows().erase(this);
        RemotePaths().erase(this);
    }
    auto& order = ZOrderList();
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
}

bool LayerWindow::IsLive(const LayerWindow* window) {
    if (!window) return false;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return LiveWindows().count(window) != 0;
}

void LayerWindow::BindWidget(QWidget* widget) {
    if (widget)
        widget->setProperty(kWindowProperty,
                            QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
}

LayerWindow* LayerWindow::FromWidget(QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        QVariant v = widget->property(kWindowProperty);
        if (v.isValid()) {
            auto* window = reinterpret_cast<LayerWindow*>(v.value<quintptr>());
            if (IsLive(window)) return window;
        }
    }
    return nullptr;
}

std::vector<LayerWindow*> LayerWindow::ZOrder() {
    std::vector<LayerWindow*> top;
    for (LayerWindow* w : ZOrderList())
        if (w->in_zorder && !w->ParentWindow()) top.push_back(w);
    // The top-most band stands above every other window.
    std::stable_partition(top.begin(), top.end(),
                          [](LayerWindow* w) { return !(w->ex_style & WS_EX_TOPMOST); });
    return top;
}

void LayerWindow::RaiseInZOrder() {
    auto& order = ZOrderList();
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    order.push_back(this);
}

void QmEnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // Qt's own dispatcher (not GLib's) sends the posted events before it announces that it
    // is about to wait, so the application's idle handler runs only once the queue is empty.
    setenv("QT_NO_GLIB", "1", 0);
    // Without XDG_RUNTIME_DIR Qt warns and makes a folder of its own in the temporary folder:
    // it gets the checked base of our private run-time folder instead.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        const std::string base = qm::win::RuntimeFolderBase();
        if (!base.empty()) setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    }
    // The font configuration (fontconfig's files and caches), which the first text measured
    // reads, is loaded beside the application's making instead of within the first window's:
    // it takes about as long, and fontconfig keeps the one configuration that either thread
    // loads first. Started after the settings above, since it reads the environment.
    std::thread fonts;
    try {
        fonts = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // Without a thread the first window loads it, as it would have.
    }
    static int argc = 1;
    static char name[] = "quillmate";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    if (fonts.joinable()) fonts.join();
    QApplication::setQuitOnLastWindowClosed(false);
    qm::StartMessagePump();
}

// ---------------------------------------------------------------------------------------------
// Window classes and hidden windows.

namespace {

struct WindowClassRecord {
    WNDPROC proc;
    ATOM atom;
};

std::map<std::string, WindowClassRecord>& Classes() {
    static std::map<std::string, WindowClassRecord> classes;
    return classes;
}

int g_remote_timeout_ms = 5000;
qm::QuitHandler g_quit_handler = nullptr;
qm::ForegroundHandler g_foreground_handler = nullptr;

// The private message number of a remote "come forward" request.
constexpr std::uint32_t kRemoteForeground = 0xFFFFFFFFu;

class ClassWindow;
void WatchRemoteRecords();
std::vector<ClassWindow*>& ClassWindows() {
    static std::vector<ClassWindow*> windows;
    return windows;
}

// A hidden window of a registered class.
class ClassWindow : public LayerWindow {
  public:
    ClassWindow(std::string cls, std::string title, WNDPROC proc)
        : cls_(std::move(cls)), title_(std::move(title)), proc_(proc) {
        ClassWindows().push_back(this);
    }
    ~ClassWindow() override {
        Unpublish();
        auto& all = ClassWindows();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        delete widget_;
    }

    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        return proc_(this, msg, wparam, lparam);
    }
    QWidget* Widget() override {
        if (!widget_) {
            QmEnsureGuiApplication();
            widget_ = new QWidget(nullptr, Qt::Window);
            widget_->setWindowTitle(QString::fromUtf8(title_.c_str()));
            widget_->setAttribute(Qt::WA_DontShowOnScreen, false);
            BindWidget(widget_);
        }
        return widget_;
    }
    std::string WindowClass() override { return cls_; }
    std::string WindowTitle() override { return title_; }

    void Publish() {
        if (title_.empty()) return;
        QmEnsureGuiApplication();
        path_ = qm::remote::RemoteSocketPath(cls_, title_);
        int fd = qm::remote::RemoteListen(path_);
        if (fd < 0) return;
        // The reader thread accepts and reads; this thread sees only complete records.
        listener_ = qm::remote::ReaderAdd(fd);
        WatchRemoteRecords();
    }
    void Unpublish() {
        if (!listener_) return;
        qm::remote::ReaderRemove(listener_);
        qm::remote::RemoteUnpublish(path_);
        listener_ = 0;
    }
    std::uint64_t Listener() const { return listener_; }
    // The socket other processes reach the window on; empty while it is not published.
    std::string PublishedPath() const { return listener_ ? path_ : std::string(); }

    // Hands one complete record to the window procedure and answers its sender.
    void Receive(qm::remote::RemoteRequest& request) {
        LRESULT result = 0;
        qm::QmDispatch([&] {
            const qm::remote::RemoteHeader& h = request.header;
            if (h.msg == kRemoteForeground) {
                if (g_foreground_handler) g_foreground_handler(this);
                result = 1;
            } else if (h.msg == WM_COPYDATA) {
                COPYDATASTRUCT cds{static_cast<ULONG_PTR>(h.dw_data), h.cb_data,
                                   request.data.empty() ? nullptr : request.data.data()};
                result = WindowProc(WM_COPYDATA, static_cast<WPARAM>(h.wparam),
                                    reinterpret_cast<LPARAM>(&cds));
            } else {
                result = WindowProc(h.msg, static_cast<WPARAM>(h.wparam), 0);
            }
        });
        qm::remote::RemoteAnswer(request, result);
    }

  private:
    std::string cls_;
    std::string title_;
    WNDPROC proc_;
    QWidget* widget_ = nullptr;
    std::string path_;
    std::uint64_t listener_ = 0;
};

// Hands the complete records that the reader thread queued to their windows (with
// waiting_senders_only, only those whose senders wait: what a thread blocked in SendMessage
// handles). Records of windows destroyed meanwhile are closed without an answer.
void DeliverRemoteRecords(bool waiting_senders_only) {
    qm::remote::ReceivedRecord record;
    while (qm::remote::ReaderTake(record, waiting_senders_only)) {
        ClassWindow* target = nullptr;
        for (ClassWindow* w : ClassWindows())
            if (w->Listener() == record.listener) target = w;
        if (target)
            target->Receive(record.request);
        else
            close(record.request.connection);
    }
}

void DeliverToWaitingSenders() {
    DeliverRemoteRecords(true);
}

// The user-interface loop's watch on the reader's queue, made with the first published window.
void WatchRemoteRecords() {
    static QSocketNotifier* notifier = nullptr;
    if (notifier) return;
    notifier = new QSocketNotifier(qm::remote::ReaderReadyFd(), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { DeliverRemoteRecords(false); });
}

// A published window of another process.
class RemoteWindow : public LayerWindow {
  public:
    explicit RemoteWindow(std::string path) : path_(std::move(path)) {
        in_zorder = false;
        std::lock_guard<std::mutex> lock(RegistryMutex());
        RemotePaths()[this] = path_;
    }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() override { return nullptr; }
    std::string RemotePath() override { return path_; }

  private:
    std::string path_;
};

RemoteWindow* RemoteProxy(const std::string& path) {
    static std::map<std::string, std::unique_ptr<RemoteWindow>> proxies;
    auto& slot = proxies[path];
    if (!slot) slot = std::make_unique<RemoteWindow>(path);
    return slot.get();
}

// The posted-message queue: one Qt event per message, delivered in posting order.
constexpr QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);

class PostedMessage : public QEvent {
  public:
    PostedMessage(HWND w, UINT m, WPARAM wp, LPARAM lp)
        : QEvent(kPostedMessageEvent), window(w), msg(m), wparam(wp), lparam(lp) {}
    HWND window;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

// The desktop's settings changed: one broadcast of WM_SETTINGCHANGE is pending.
constexpr QEvent::Type kSettingChangeEvent = static_cast<QEvent::Type>(QEvent::User + 0x52);

// Sends WM_SETTINGCHANGE to every top-level window of the process, each through the
// dispatch point, so that a handler that throws does not keep it from the others. A window
// that an earlier handler destroyed is passed over.
void BroadcastSettingChange() {
    const std::vector<LayerWindow*> windows = LayerWindow::ZOrder();
    for (LayerWindow* window : windows) {
        if (!LayerWindow::IsLive(window) || window->IsRemote()) continue;
        qm::QmDispatch([&] { window->WindowProc(WM_SETTINGCHANGE, 0, 0); });
    }
}

class MessagePump : public QObject {
  public:
    // Watches the whole application for Qt's notices of a changed desktop setting. Qt tells
    // the application object itself of a new application font, palette or system locale, and
    // then passes the notice on to each widget, partly later from its queue: only the
    // application's own notice counts (a widget's own setLocale also sends one to it alone).
    // A new theme is told to each window, with a new font and palette besides: every notice
    // seen before the pending broadcast runs joins it, so the windows get one message per
    // change.
    QM_IDLE_PATH bool eventFilter(QObject* watched, QEvent* e) override {
        const bool application = watched == QCoreApplication::instance();
        bool desktop_change = false;
        switch (e->type()) {
        case QEvent::ApplicationFontChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::LocaleChange:
            desktop_change = application;
            break;
        case QEvent::ThemeChange:
            desktop_change = application || watched->isWindowType();
            break;
        default:
            break;
        }
        if (desktop_change && !setting_change_pending_) {
            setting_change_pending_ = true;
            QCoreApplication::postEvent(this, new QEvent(kSettingChangeEvent));
        }
        return false;
    }

    bool event(QEvent* e) override {
        if (e->type() == kSettingChangeEvent) {
            setting_change_pending_ = false;
            BroadcastSettingChange();
            return true;
        }
        if (e->type() != kPostedMessageEvent) return QObject::event(e);
        auto* m = static_cast<PostedMessage*>(e);
        if (!m->window) {
            if (m->msg == WM_QUIT && g_quit_handler) {
                int code = static_cast<int>(m->wparam);
                qm::QmDispatch([&] { g_quit_handler(code); });
            }
            return true;
        }
        if (!LayerWindow::IsLive(m->window)) return true;
        qm::QmDispatch([&] { m->window->WindowProc(m->msg, m->wparam, m->lparam); });
        return true;
    }

  private:
    bool setting_change_pending_ = false;
};

// The pump lives on the user-interface thread (the application object's) and only that thread
// makes it, once the application object is whole (QmEnsureGuiApplication). Another thread
// never makes it: the application object is visible from the moment its construction starts,
// and a pump made and installed as its event filter from another thread then would change
// the object while the user-interface thread is still building it (the watchdog's first
// no-op message of a run comes right then). Messages posted by another thread before the pump
// exists wait in unsent until it does.
std::mutex& PumpMutex() {
    static std::mutex mutex;
    return mutex;
}
MessagePump* g_pump = nullptr;
std::vector<PostedMessage*> g_unsent;

bool OnMainThread();

// Under PumpMutex: the pump, made on the user-interface thread when the application object
// exists; null before, and on any other thread until the user-interface thread has made it.
MessagePump* PumpLocked() {
    if (g_pump) return g_pump;
    if (!OnMainThread()) return nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    g_pump = new MessagePump;
    app->installEventFilter(g_pump);
    for (PostedMessage* m : g_unsent)
        QCoreApplication::postEvent(g_pump, m);
    g_unsent.clear();
    return g_pump;
}

bool OnMainThread() {
    return gettid() == getpid();
}

void Post(PostedMessage* message) {
    {
        std::lock_guard<std::mutex> lock(PumpMutex());
        if (MessagePump* pump = PumpLocked()) {
            QCoreApplication::postEvent(pump, message);
            return;
        }
        if (!OnMainThread()) {
            g_unsent.push_back(message);
            return;
        }
    }
    // The user-interface thread posts before anything made the application object.
    QmEnsureGuiApplication();
    std::lock_guard<std::mutex> lock(PumpMutex());
    QCoreApplication::postEvent(PumpLocked(), message);
}

static_assert(qm::kRemoteCopyDataMax == qm::remote::RemoteMaxData);

// The data a message carries to another process: a WM_COPYDATA's block, nothing otherwise.
struct RemoteRecord {
    const void* data = nullptr;
    std::uint32_t size = 0;
    std::uint64_t dw_data = 0;
};

RemoteRecord RecordOf(UINT msg, LPARAM lparam) {
    if (msg != WM_COPYDATA || !lparam) return {};
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    return {cds->lpData, static_cast<std::uint32_t>(cds->cbData), cds->dwData};
}

bool SendRemote(LayerWindow* window, UINT msg, WPARAM wparam, LPARAM lparam, int timeout_ms,
                std::int64_t& result) {
    const RemoteRecord record = RecordOf(msg, lparam);
    if (timeout_ms < 0)
        return qm::remote::RemoteSend(window->RemotePath(), msg, wparam, record.dw_data,
                                      record.data, record.size, timeout_ms, result);
    // While waiting, records from senders that wait in turn (the receiver sending back to
    // us) are handled, so that neither side waits out its time-out.
    const bool answers = !ClassWindows().empty();
    bool done = qm::remote::RemoteSend(window->RemotePath(), msg, wparam, record.dw_data,
                                       record.data, record.size, timeout_ms, result,
                                       answers ? qm::remote::ReaderReadyFd() : -1,
                                       answers ? DeliverToWaitingSenders : nullptr);
    // Posted records that arrived meanwhile are left to the loop.
    if (answers) qm::remote::ReaderNotice();
    return done;
}

// The registered-message table: one line per name, "<number> <name in hex>", in the private
// run-time folder, read and extended under an exclusive lock.
UINT LookUpRegisteredMessage(const std::string& name) {
    std::string folder = qm::win::PrivateRuntimeFolder();
    if (folder.empty()) return 0;
    std::string path = folder + "/messages";
    // Opened as the lock files are: a link planted while the folder was open to others is not
    // followed, a FIFO does not block the open, and only a regular file of this user is used.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "quillmate: the message table %s cannot be opened: %s\n", path.c_str(),
                     errno == ELOOP ? "it is a link" : std::strerror(errno));
        return 0;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        std::fprintf(
            stderr,
            "quillmate: the message table %s is not a file of this user; remove it to go on\n",
            path.c_str());
        close(fd);
        return 0;
    }
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return 0;
    }
    std::string hex;
    for (unsigned char c : name) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    UINT next = 0xC000, found = 0;
    size_t pos = 0;
    while (pos < text.size() && !found) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        UINT number = static_cast<UINT>(std::strtoul(line.c_str(), nullptr, 10));
        if (line.compare(space + 1, std::string::npos, hex) == 0) found = number;
        next = std::max(next, number + 1);
    }
    if (!found && next <= 0xFFFF) {
        std::string line = std::to_string(next) + " " + hex + "\n";
        if (lseek(fd, 0, SEEK_END) >= 0 &&
            write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            found = next;
    }
    flock(fd, LOCK_UN);
    close(fd);
    return found;
}

} // namespace

namespace qm {

void StartMessagePump() {
    std::lock_guard<std::mutex> lock(PumpMutex());
    PumpLocked();
}

void SetQuitHandler(QuitHandler handler) {
    g_quit_handler = handler;
}
void SetForegroundHandler(ForegroundHandler handler) {
    g_foreground_handler = handler;
}
void SetRemoteTimeout(int milliseconds) {
    g_remote_timeout_ms = std::max(1, milliseconds);
}

void ProcessRemoteMessages() {
    DeliverRemoteRecords(false);
}

BOOL RequestRemoteForeground(HWND window) {
    if (!LayerWindow::IsLive(window) || !window->IsRemote()) return FALSE;
    std::int64_t result = 0;
    return SendRemote(window, kRemoteForeground, 0, 0, g_remote_timeout_ms, result) ? TRUE : FALSE;
}

} // namespace qm

namespace qm {

DWORD RemoteWindowNumber(HWND window) {
    if (!LayerWindow::IsLive(window)) return 0;
    if (window->IsRemote()) return qm::remote::RemoteNumber(window->RemotePath());
    for (ClassWindow* w : ClassWindows()) {
        if (w != window) continue;
        const std::string path = w->PublishedPath();
        return path.empty() ? 0 : qm::remote::RemoteNumber(path);
    }
    return 0;
}

HWND WindowFromRemoteNumber(DWORD number) {
    if (!number) return nullptr;
    for (ClassWindow* w : ClassWindows()) {
        const std::string path = w->PublishedPath();
        if (!path.empty() && qm::remote::RemoteNumber(path) == number) return w;
    }
    const std::string path = qm::remote::RemoteFindNumber(number);
    if (path.empty()) return nullptr;
    return RemoteProxy(path);
}

} // namespace qm

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HICON>(const_cast<char*>(name));
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}

HGDIOBJ GetStockObject(int object) {
    return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(object + 1));
}

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    if (!window_class || !window_class->lpfnWndProc || !window_class->lpszClassName ||
        !*window_class->lpszClassName)
        return 0;
    static ATOM next_atom = 0xC000;
    auto [it, inserted] = Classes().emplace(window_class->lpszClassName,
                                            WindowClassRecord{window_class->lpfnWndProc, 0});
    if (!inserted) return 0;
    it->second.atom = next_atom++;
    return it->second.atom;
}

BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE) {
    return class_name && Classes().erase(class_name) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int, int,
                     int, int, HWND, HMENU, HINSTANCE, LPVOID) {
    if (!class_name) return nullptr;
    auto it = Classes().find(class_name);
    if (it == Classes().end()) return nullptr;
    auto* window = new ClassWindow(class_name, window_name ? window_name : "", it->second.proc);
    window->style = static_cast<LONG>(style);
    window->ex_style = static_cast<LONG>(ex_style);
    window->Publish();
    window->WindowProc(WM_CREATE, 0, 0);
    return window;
}

BOOL DestroyWindow(HWND window) {
    auto& all = ClassWindows();
    auto it = std::find(all.begin(), all.end(), window);
    if (it == all.end()) return FALSE;
    ClassWindow* target = *it;
    target->Unpublish();
    target->WindowProc(WM_DESTROY, 0, 0);
    delete target;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    if (!LayerWindow::IsLive(window)) return FALSE;
    if (qm::x11::IsOtherWindow(window)) return qm::x11::OtherWindowExists(window) ? TRUE : FALSE;
    if (!window->IsRemote()) return TRUE;
    return access(window->RemotePath().c_str(), F_OK) == 0 ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) DestroyWindow(window);
    return 0;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!LayerWindow::IsLive(window)) return 0;
    if (window->IsRemote()) {
        std::int64_t result = 0;
        SendRemote(window, msg, wparam, lparam, g_remote_timeout_ms, result);
        return static_cast<LRESULT>(result);
    }
    return window->WindowProc(msg, wparam, lparam);
}

BOOL PostMessageA(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::string remote_path;
    if (window) {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        if (!LiveWindows().count(window)) return FALSE;
        auto remote = RemotePaths().find(window);
        if (remote != RemotePaths().end()) remote_path = remote->second;
    }
    if (!remote_path.empty()) {
        const RemoteRecord record = RecordOf(msg, lparam);
        std::int64_t ignored_result = 0;
        // Posting hands the record over and does not wait for the handler.
        return qm::remote::RemoteSend(remote_path, msg, wparam, record.dw_data, record.data,
                                      record.size, -1, ignored_result)
                   ? TRUE
                   : FALSE;
    }
    Post(new PostedMessage(window, msg, wparam, lparam));
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) return 0;
    static std::map<std::string, UINT> known;
    auto it = known.find(name);
    if (it != known.end()) return it->second;
    UINT number = LookUpRegisteredMessage(name);
    if (number) known[name] = number;
    return number;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
    for (ClassWindow* w : ClassWindows()) {
        if (class_name && w->WindowClass() != class_name) continue;
        if (window_name && w->WindowTitle() != window_name) continue;
        return w;
    }
    for (LayerWindow* w : LayerWindow::ZOrder()) {
        if (class_name && w->WindowClass() != class_name) continue;
        if (window_name && w->WindowTitle() != window_name) continue;
        return w;
    }
    if (!window_name) return nullptr;
    std::string path = qm::remote::RemoteFind(class_name ? class_name : "", window_name);
    if (path.empty()) return nullptr;
    return RemoteProxy(path);
}
