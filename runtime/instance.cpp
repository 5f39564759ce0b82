// Single instance: the instance mutex, the instance lock, the messaging window and the dummy
// form.
#include "runtime/instance.h"
#include "platform/rtl/asciitext.h"

#include "foundation/fileops.h"
#include "foundation/osversion.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/library.h"
#include "platform/win/messages.h"
#include "platform/win/mutex.h"
#include "platform/win/wndmgr.h"
#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>

namespace {

HANDLE instance_mutex = nullptr;
HWND messaging_window = nullptr;
TDummyForm* dummy_form = nullptr;
// Why the last refusal was not another copy's doing; empty when another copy holds the name.
AnsiString failure;

// The system's text for an error code.
AnsiString SystemReason(DWORD error) {
    std::string text = ErrorMessage(static_cast<int>(error)).c_str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? AnsiString("error ") + AnsiString(std::to_string(error).c_str())
                        : AnsiString(text.c_str());
}

const char* OwnPath() {
    const char* path = ProgramArg(0);
    return path ? path : "";
}

// Creates the named mutex with initial ownership. The handle when this process now holds the
// name; null when another process holds it or the mutex could not be made.
HANDLE TakeNamedMutex(const char* path) {
    QM_TRACE();
    AnsiString name = InstanceMutexName(path);
    dmsg("mutex name=[%s]", name.c_str());
    HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
    if (!mutex) {
        const DWORD error = GetLastError();
        dmsg("could not create mutex [%s]: error %lu", name.c_str(),
             static_cast<unsigned long>(error));
        std::string reason = qm::win::MutexFailureReason();
        failure = AnsiString("the single-instance lock cannot be made: ") +
                  (reason.empty() ? SystemReason(error).c_str() : reason.c_str());
        return nullptr;
    }
    failure = AnsiString();
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

} // namespace

AnsiString InstanceFailure() {
    return failure;
}

AnsiString InstanceMutexName(const char* path) {
    QM_TRACE();
    // File names differ in case and in every byte here: the path is taken as it stands (the
    // system layer hashes the whole name), so two program files never share one name.
    return AnsiString("InstanceMutex") + (path ? path : "");
}

bool GetInstanceMutex() {
    QM_TRACE();
    return GetInstanceMutexDo(OwnPath());
}

bool GetInstanceMutexDo(const char* path) {
    QM_TRACE();
    if (instance_mutex) return true;
    instance_mutex = TakeNamedMutex(path);
    return instance_mutex != nullptr;
}

void FreeInstanceMutex() {
    QM_TRACE();
    if (instance_mutex) CloseHandle(instance_mutex);
    instance_mutex = nullptr;
}

bool GetInstanceMutex2(const char* path) {
    QM_TRACE();
    return TakeNamedMutex(path) != nullptr;
}

bool GetInstanceLock(AnsiString lock_file) {
    QM_TRACE();
    HANDLE file = CreateFile(lock_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // No sharing rule keeps another copy from opening it here: a refusal has a real reason.
        failure = AnsiString("the instance lock file ") + lock_file +
                  " cannot be opened: " + SystemReason(GetLastError());
        return false;
    }
    if (!GetInstanceMutex2(lock_file.c_str())) return false;
    if (Is_NT()) {
        dmsg("Is_NT()");
        OVERLAPPED overlapped;
        std::memset(&overlapped, 0, sizeof overlapped);
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0, 1,
                        &overlapped)) {
            const DWORD error = GetLastError();
            if (error != ERROR_LOCK_VIOLATION)
                failure = AnsiString("the instance lock file ") + lock_file +
                          " cannot be locked: " + SystemReason(error);
            return false;
        }
    } else {
        dmsg("!Is_NT()");
    }
    return true;
}

AnsiString GuiUtilitiesMessagingName() {
    QM_TRACE();
    return GuiUtilitiesMessagingNameDo(OwnPath());
}

AnsiString GuiUtilitiesMessagingNameDo(const char* path) {
    QM_TRACE();
    return AnsiString("MessagingWindow") + (path ? path : "");
}

AnsiString GuiUtilitiesMessagingClassName() {
    QM_TRACE();
    return GuiUtilitiesMessagingClassNameDo(OwnPath());
}

AnsiString GuiUtilitiesMessagingClassNameDo(const char* path) {
    QM_TRACE();
    return AnsiString("ClassMessagingWindow") + (path ? path : "");
}

bool CreateMessagingWindow(WNDPROC procedure) {
    QM_TRACE();
    AnsiString class_name = GuiUtilitiesMessagingClassName();
    AnsiString window_name = GuiUtilitiesMessagingName();
    WNDCLASS window_class;
    std::memset(&window_class, 0, sizeof window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandle(nullptr);
    window_class.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = class_name.c_str();
    if (!RegisterClass(&window_class)) return false;
    HWND window =
        CreateWindowEx(0, class_name.c_str(), window_name.c_str(), WS_OVERLAPPEDWINDOW, -1000,
                       -1000, 0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
    if (!window) return false;
    messaging_window = window;
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    return true;
}

HWND GetMessagingWindowHandle() {
    return messaging_window;
}

void FocusDummyWindow() {
    QM_TRACE();
    if (!dummy_form) {
        dummy_form = new TDummyForm(nullptr);
        dummy_form->SetBorderStyle(bsToolWindow);
    }
    dummy_form->SetLeft(-9000);
    dummy_form->SetTop(-9000);
    dummy_form->SetWidth(1);
    dummy_form->SetHeight(1);
    dummy_form->Show();
}

TDummyForm::TDummyForm(TComponent* owner) : TIForm(owner) {}

void TDummyForm::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
}
