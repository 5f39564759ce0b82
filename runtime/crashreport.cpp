// The crash report and its dialog. Part of the diagnostics machinery: not traced (the writers
// keep the position of the fault).
#include "runtime/crashreport.h"
#include "platform/rtl/hotpath.h"
#include "platform/rtl/asciitext.h"
#include "platform/rtl/files.h"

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
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kCrashLineMax = 1500;

std::atomic<int> last_report_time{0};
int report_count = 0;
FILE* crash_stream = nullptr;
bool crash_disabled = false;

QM_IDLE_PATH int NowSeconds() {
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
        if (!send_target.IsEmpty()) Open(send_target);
    }
    void ViewClick(TObject*) { Open(view_target); }

  private:
    static void Open(const AnsiString& target) {
        if (auto open = UpperLayerHooks().open_link) open(target.c_str());
    }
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
    rtl_unlink(old.c_str());
    rtl_rename(name.c_str(), old.c_str());
}

void crash_log(const char* format, ...) {
    QM_TRACE_POSITION();
    if (crash_disabled) return;
    char text[kCrashLineMax + 1];
    va_list args;
    va_start(args, format);
    lib_vsnprintf(text, kCrashLineMax, format, args);
    va_end(args);
    // Text mode: the report reads like the other clients' files, with CR LF line ends.
    if (!crash_stream) crash_stream = rtl_fopen(CrashName().c_str(), "a");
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
    std::string kept = text.str();
    kept.erase(std::remove(kept.begin(), kept.end(), '\r'), kept.end());
    return AnsiString(percent_encode(kept, "-._~"));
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

namespace {

// What one report says, put together before anything of it is written or shown (only the
// sender's name is left to the writer).
struct CrashReportText {
    AnsiString times;          // when the fault happened and when the program started
    AnsiString note;           // the crash note, if one was set
    AnsiString position;       // the trace's position, with the note
    AnsiString memory_text;    // the failed memory request, if there was one
    AnsiString exception_text; // "An Untrapped Exception (n) occurred ..."
    TObject* sender;           // named in the log by WriteCrashReport
    AnsiString extra;          // the caller's further text
    AnsiString message;        // the dialog's text, also written to the log
    AnsiString stack;          // the call stack as the trace held it
};

// Puts the report's texts together; counts the report.
CrashReportText ComposeCrashReport(TObject* sender, Exception* exception, AnsiString extra,
                                   const char* stack) {
    CrashReportText report;
    report.times = AnsiString("Error occured at ") + log_now_text();
    report.times = report.times + "\nProgram started at " + log_time_text(ProgramStartTime(), 0);
    report.note = crash_note_take();
    report.position = fmsg_position();
    if (!report.note.IsEmpty()) report.position = report.position + " - " + report.note;
    const AnsiString exception_message = exception ? exception->Message : AnsiString();

    AnsiString message = alang_get("A Program Error has Occurred") + "\n\n";
    if (!report.note.IsEmpty()) message = message + report.note + "\n\n";
    if (exception_message.Pos("A Win32 API function failed") > 0)
        message = message +
                  alang_get("This is probably due to Windows running low on system resources.") +
                  "\n\n";
    message =
        message +
        alang_getf("You should probably restart %s before continuing to use it.", ProgramName()) +
        "\n\n";
    if (mem_failed_size() > 0) {
        report.memory_text = alang_getf("Failed to allocated %d bytes of memory",
                                        static_cast<int>(mem_failed_size()));
        message = message + report.memory_text + "\n\n";
    }
    if (UpperLayerHooks().crash_text) message = message + UpperLayerHooks().crash_text(CrashName());
    const AnsiString header = AProgramName() + " " + ProgramVersion() + " (" + ProgramBuildDate() +
                              " " + ProgramBuildTime() + ")\n";
    message = message + "\n" + header + "\n";
    report.message = message + exception_message + "\n" + report.position + "\n";

    ++report_count;
    // The position held when the report began is where the fault was raised; the calls above
    // into traced code have moved the current one into this file.
    char exception_text[kCrashLineMax + 1];
    lib_snprintf(exception_text, kCrashLineMax,
                 "An Untrapped Exception (%d) occurred at address 0x%08x %08x in %s line %d:\n"
                 "%sabc\n%s\n",
                 report_count, 0u, 0u, fmsg_held_file(), fmsg_held_line(),
                 exception_message.c_str(), report.position.c_str());
    report.exception_text = exception_text;
    report.sender = sender;
    report.extra = extra;
    report.stack = stack;
    return report;
}

// Writes the report to "Crash.log" (and its main lines to the log): the texts, the last
// function entries, the recent log messages and the call stack.
void WriteCrashReport(const CrashReportText& report) {
    crash_log("*******************************");
    crash_log("**** APPLICATION EXCEPTION ****");
    crash_log("*******************************\n");
    crash_log("%s", report.times.c_str());
    emsg("**** APPLICATION EXCEPTION ****");
    emsg("%s", report.times.c_str());

    crash_log("%s", report.exception_text.c_str());
    crash_log_flush();
    emsg("%s", report.exception_text.c_str());

    // The sender is looked at only once the lines above are on disk: it may be what broke.
    const AnsiString sender_text = SenderText(report.sender) + "\n" + GetSystemVersion() + "\n\n";
    crash_log("%s", sender_text.c_str());
    crash_log("%s", report.extra.c_str());
    crash_log_flush();
    emsg("%s", sender_text.c_str());

    crash_log("%s", report.message.c_str());
    emsg("%s", report.message.c_str());
    crash_log_flush();

    fmsg_print(&crash_log_text);
    crash_log_flush();
    crash_log("\nTrace log follows:\n\n");
    msg_ring_print(&crash_log_line);
    crash_log("\n\n\n\n");
    crash_log_flush();
    crash_log("Stack:\n\n");
    crash_log("%s\n", report.stack.c_str());
    crash_log_flush();
    crash_log("Finished at %s\n", report.position.c_str());
    if (!report.memory_text.IsEmpty()) crash_log("%s", report.memory_text.c_str());
    crash_log_close();
}

// Shows the crash dialog for the report, with its send and view buttons.
void ShowCrashReport(const CrashReportText& report) {
    dmsg("after exception()");
    AnsiString title = alang_getf("%s Program Error", ProgramName());
    AnsiString ok = alang_get("OK");
    AnsiString send = alang_get("Send Email Report");
    AnsiString body = AnsiString("Please attach \"") + CrashName() + "\" to this message" + "\n\n" +
                      "If you have time please describe what you did to cause the problem." +
                      "\n\n" + "Crash Summary: Quillmate Version " + ProgramVersion() +
                      " crashed in " + report.position + " " + report.note + "\n\n";
    AnsiString send_target = AnsiString("mailto:") + SupportEmail() +
                             "?subject=Quillmate%20Crash%20Log&body=" + crash_mail_encode(body);
    AnsiString view = "View Crash Log";
    if (!lib_exists(PathFile("show_crash_log_option.txt").c_str())) view = "";
    crash_dialog(report.message, title, ok, send, send_target, view, CrashName());
}

} // namespace

void HandleException(TObject* sender, Exception* exception, AnsiString extra, bool end_after) {
    QM_TRACE_POSITION();
    const int last = last_report_time.load();
    if (last > 0 && NowSeconds() < last + 10) return;
    // One step: the watchdog's thread and a fault on the user-interface thread may both get
    // here, and only one of them may write the report and own the file stream.
    if (!crash_claim()) return;
    fmsg_hold(false);
    char stack[1000];
    fmsg_stack(stack, sizeof stack - 1);
    msg_ring_hold(false);
    if (report_count == 0) CrashCheckCycle();

    const CrashReportText report = ComposeCrashReport(sender, exception, extra, stack);
    WriteCrashReport(report);
    if (end_after) std::_Exit(0);

    msg_ring_hold(true);
    fmsg_hold(true);
    // Nothing more goes into "Crash.log" this run, and only the crash dialog may be modal.
    crash_log_disable();
    crash_set_modal_permission(true);
    ShowCrashReport(report);
    crash_set_in_progress(false);
    crash_set_modal_permission(false);
    last_report_time.store(NowSeconds());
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
