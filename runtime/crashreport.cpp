// The crash report and its dialog. Part of the diagnostics machinery: not traced (the writers
// keep the position of the fault).
#include "runtime/crashreport.h"

#include "foundation/fileops.h"
#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "foundation/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/wndmgr.h"
#include "runtime/crashstate.h"
#include "runtime/desktop.h"
#include "runtime/framestate.h"
#include "runtime/hooks.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kCrashLineMax = 1500;

int last_report_time = 0;
int report_count = 0;
FILE* crash_stream = nullptr;
bool crash_disabled = false;

int NowSeconds() {
    return static_cast<int>(std::time(nullptr));
}

void crash_log_text(const char* text) {
    crash_log("%s", text);
}

void crash_log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void crash_log_line(const char* format, ...) {
    char text[kCrashLineMax + 1];
    va_list args;
    va_start(args, format);
    lib_vsnprintf(text, kCrashLineMax, format, args);
    va_end(args);
    crash_log("%s", text);
}

void ExceptionEvent(void*, TObject* sender, Exception* exception) {
    AppExceptionHandler(sender, exception);
}

void InstallExceptionHandler() {
    if (Application) Application->OnException = TExceptionEvent(&ExceptionEvent, nullptr);
}

// The dialog's buttons: what the send and view buttons open, and the form they close.
class CrashDialogActions : public TObject {
  public:
    AnsiString send_target;
    AnsiString view_target;
    void SendClick(TObject*) {
        if (!send_target.IsEmpty()) MyShellExecute(send_target, false);
    }
    void ViewClick(TObject*) { MyShellExecute(view_target, false); }
};

AnsiString SenderText(TObject* sender) {
    auto* component = dynamic_cast<TComponent*>(sender);
    if (!component) return "";
    char text[1000];
    try {
        auto* form = dynamic_cast<TCustomForm*>(component->Owner());
        if (form)
            lib_snprintf(text, 999, "From component name [%s] in [%s]\n", component->Name.c_str(),
                         form->Name.c_str());
        else
            lib_snprintf(text, 999, "From component name [%s]\n", component->Name.c_str());
    } catch (...) {
        return "**** ERROR: Failed to get component name\n";
    }
    return text;
}

} // namespace

AnsiString CrashName() {
    return PathFile("Crash.log");
}

void CrashCheckCycle() {
    AnsiString name = CrashName();
    if (!lib_exists(name.c_str())) return;
    AnsiString old = name + ".old";
    std::remove(old.c_str());
    std::rename(name.c_str(), old.c_str());
}

void crash_log(const char* format, ...) {
    QM_TRACE_POSITION();
    if (crash_disabled) return;
    char text[kCrashLineMax + 1];
    va_list args;
    va_start(args, format);
    lib_vsnprintf(text, kCrashLineMax, format, args);
    va_end(args);
    if (!crash_stream) crash_stream = std::fopen(CrashName().c_str(), "a");
    if (!crash_stream) return;
    std::fputs(text, crash_stream);
    std::fputc('\n', crash_stream);
}

void crash_log_flush() {
    if (crash_stream) std::fflush(crash_stream);
}

void crash_log_close() {
    if (crash_stream) std::fclose(crash_stream);
    crash_stream = nullptr;
}

void crash_log_disable() {
    crash_disabled = true;
}

AnsiString crash_mail_encode(AnsiString text) {
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString encoded;
    for (int i = 1; i <= text.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') continue;
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

int crash_report_count() {
    return report_count;
}

void crash_report_install() {
    fmsg_set_handler_installer(&InstallExceptionHandler);
}

void AppExceptionHandler(TObject* sender, Exception* exception) {
    fmsg_hold(false);
    HandleException(sender, exception, "", false);
}

void HandleException(TObject* sender, Exception* exception, AnsiString extra, bool end_after) {
    QM_TRACE_POSITION();
    if (crash_in_progress()) return;
    if (last_report_time > 0 && NowSeconds() < last_report_time + 10) return;
    crash_set_in_progress(true);
    fmsg_hold(false);
    char stack[1000];
    fmsg_stack(stack, sizeof stack - 1);
    msg_ring_hold(false);
    if (report_count == 0) CrashCheckCycle();

    AnsiString header = AProgramName() + " " + ProgramVersion() + " (" + ProgramBuildDate() + " " +
                        ProgramBuildTime() + ")\n";
    AnsiString times = AnsiString("Error occured at ") + log_now_text();
    times = times + "\nProgram started at " + log_time_text(ProgramStartTime(), 0);
    AnsiString note = crash_note_take();
    AnsiString position = fmsg_position();
    if (!note.IsEmpty()) position = position + " - " + note;
    AnsiString exception_message = exception ? exception->Message : AnsiString();

    crash_log("*******************************");
    crash_log("**** APPLICATION EXCEPTION ****");
    crash_log("*******************************\n");
    crash_log("%s", times.c_str());
    emsg("**** APPLICATION EXCEPTION ****");
    emsg("%s", times.c_str());

    AnsiString message = alang_get("A Program Error has Occurred") + "\n\n";
    if (!note.IsEmpty()) message = message + note + "\n\n";
    if (exception_message.Pos("A Win32 API function failed") > 0)
        message = message +
                  alang_get("This is probably due to Windows running low on system resources.") +
                  "\n\n";
    message =
        message +
        alang_getf("You should probably restart %s before continuing to use it.", ProgramName()) +
        "\n\n";
    AnsiString memory_text;
    if (mem_failed_size() > 0) {
        memory_text = alang_getf("Failed to allocated %d bytes of memory",
                                 static_cast<int>(mem_failed_size()));
        message = message + memory_text + "\n\n";
    }
    if (UpperLayerHooks().crash_text) message = message + UpperLayerHooks().crash_text(CrashName());
    message = message + "\n" + header + "\n";

    ++report_count;
    char exception_text[kCrashLineMax + 1];
    lib_snprintf(exception_text, kCrashLineMax,
                 "An Untrapped Exception (%d) occurred at address 0x%08x %08x in %s line %d:\n"
                 "%sabc\n%s\n",
                 report_count, 0u, 0u, fmsg_current_file(), fmsg_current_line(),
                 exception_message.c_str(), position.c_str());
    crash_log("%s", exception_text);
    crash_log_flush();
    emsg("%s", exception_text);

    AnsiString sender_text = SenderText(sender);
    crash_log_flush();
    sender_text = sender_text + "\n" + GetSystemVersion() + "\n\n";
    crash_log("%s", sender_text.c_str());
    crash_log("%s", extra.c_str());
    crash_log_flush();
    emsg("%s", sender_text.c_str());

    message = message + exception_message + "\n" + position + "\n";
    crash_log("%s", message.c_str());
    emsg("%s", message.c_str());
    crash_log_flush();

    fmsg_print(&crash_log_text);
    crash_log_flush();
    crash_log("\nTrace log follows:\n\n");
    msg_ring_print(&crash_log_line);
    crash_log("\n\n\n\n");
    crash_log_flush();
    crash_log("Stack:\n\n");
    crash_log("%s\n", stack);
    crash_log_flush();
    crash_log("Finished at %s\n", position.c_str());
    if (!memory_text.IsEmpty()) crash_log("%s", memory_text.c_str());
    crash_log_close();

    if (end_after) std::_Exit(0);

    msg_ring_hold(true);
    fmsg_hold(true);
    dmsg("after exception()");
    AnsiString title = alang_getf("%s Program Error", ProgramName());
    crash_log_disable();
    AnsiString ok = alang_get("OK");
    crash_set_modal_permission(true);
    AnsiString send = alang_get("Send Email Report");
    AnsiString body = AnsiString("Please attach \"") + CrashName() + "\" to this message" + "\n\n" +
                      "If you have time please describe what you did to cause the problem." +
                      "\n\n" + "Crash Summary: Quillmate Version " + ProgramVersion() +
                      " crashed in " + position + " " + note + "\n\n";
    AnsiString send_target = AnsiString("mailto:") + SupportEmail() +
                             "?subject=Quillmate%20Crash%20Log&body=" + crash_mail_encode(body);
    AnsiString view = "View Crash Log";
    if (!lib_exists(PathFile("show_crash_log_option.txt").c_str())) view = "";
    crash_dialog(message, title, ok, send, send_target, view, CrashName());
    crash_set_in_progress(false);
    crash_set_modal_permission(false);
    last_report_time = NowSeconds();
}

void crash_dialog(AnsiString message, AnsiString title, AnsiString ok, AnsiString send,
                  AnsiString send_target, AnsiString view, AnsiString view_target) {
    TForm* form = new TForm(nullptr);
    auto* actions = new CrashDialogActions();
    actions->send_target = send_target;
    actions->view_target = view_target;
    form->SetCaption(title);
    form->SetWidth(400);
    form->SetHeight(350);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetAlign(alBottom);
    panel->SetHeight(30);
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetAlign(alClient);
    memo->SetReadOnly(true);
    memo->Lines()->SetText(message);
    auto* ok_button = new TButton(panel);
    ok_button->SetParent(panel);
    ok_button->SetLeft(3);
    ok_button->SetTop(3);
    ok_button->SetCaption(ok);
    ok_button->ModalResult = mrOk;
    TControl* last = ok_button;
    if (!send.IsEmpty()) {
        auto* send_button = new TButton(panel);
        send_button->SetParent(panel);
        send_button->SetTop(3);
        send_button->SetLeft(ok_button->Width() + 10);
        send_button->SetWidth(100);
        send_button->SetCaption(send);
        send_button->OnClick = TNotifyEvent(actions, &CrashDialogActions::SendClick);
        last = send_button;
    }
    if (!view.IsEmpty()) {
        auto* view_button = new TButton(panel);
        view_button->SetParent(panel);
        view_button->SetTop(3);
        view_button->SetWidth(100);
        view_button->SetLeft(last->Left() + last->Width() + 5);
        view_button->SetCaption(view);
        view_button->ModalResult = mrOk;
        view_button->OnClick = TNotifyEvent(actions, &CrashDialogActions::ViewClick);
    }
    CentreToDesktop(form);
    SetModalWindow(true, form->Handle());
    MyShowModal(form);
    form->SetLeft(-2000);
    form->SetWidth(100);
    form->Show();
    ShowWindow(form->Handle(), SW_HIDE);
    SetModalWindow(false, nullptr);
}
