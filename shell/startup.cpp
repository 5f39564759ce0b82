// The shell's start-up and shutdown (see startup.h).
#include "shell/startup.h"

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/pictures.h"
#include "appearance/popupmenu.h"
#include "foundation/connection.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/pairs.h"
#include "foundation/paths.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "lang/lang.h"
#include "lang/langforms.h"
#include "net/guisocket.h"
#include "net/teardown.h"
#include "platform/vcl/application.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/handover.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "platform/win/wndmgr.h"
#include "runtime/assertions.h"
#include "runtime/desktop.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/iconcache.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/instancelock.h"
#include "shell/messagequeue.h"
#include "shell/messaging.h"
#include "shell/messagingwindow.h"
#include "shell/startflags.h"
#include "shell/startmodules.h"
#include "shell/systemhotkeys.h"
#include "shell/upgradewindow.h"
#include "shell/uploadcmd.h"
#include "shell/userdata.h"
#include "shell/windowregistry.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// How often and how long a second copy looks for the first copy's messaging window.
constexpr int kFindWindowPauseMs = 100;
constexpr int kFindWindowRounds = 300;

bool startup_complete = false;
bool shutdown_done = false;
// This copy handed its command line to the first copy: it started no module and frees none.
bool second_copy = false;
bool testing = false;
bool force_next_connection = false;
QuillmateMessageNumbers message_numbers;
// Built in every copy, sent only by a second copy, kept for the whole run.
AnsiString argument_block;

TIForm* base_form = nullptr;
TIForm* preferences_form = nullptr;
// The preferences window is made after the tray icon is up (MakePreferencesWindow), or at once
// when something asks for it before that (QuillmatePreferencesForm).
bool preferences_form_wanted = false;
TIForm* message_from_form = nullptr;

void (*step_hook)(const char* step) = nullptr;

void Step(const char* name) {
    dmsg("Start-up/shutdown step: %s", name);
    if (step_hook) step_hook(name);
}

StartupModules& Modules() {
    return StartupModuleHooks();
}

// A module's entry; a copy that handed its command line over started no module, so its
// shutdown reaches none (nothing of the data folder is written on its behalf).
void Call(void (*function)()) {
    if (function && !second_copy) function();
}

// Tells the user why this copy does not run, then ends the process at once (no shutdown).
[[noreturn]] void RefuseStart(AnsiString text, int exit_code) {
    QM_TRACE();
    emsg("%s", text.c_str());
    std::fprintf(stderr, "%s: %s\n", ProgramName(), text.c_str());
    ShowOKMessage(nullptr, "", text);
    ExitProcess(exit_code);
}

void QuillmateEveryPoint1(void*) {
    Call(Modules().sync_every_point1);
    Call(Modules().notify_every_point1);
    Call(Modules().online_every_point1);
}

bool QuillmateTicksMayPair(void*) {
    return Modules().ticks_may_pair && Modules().ticks_may_pair();
}

void QuillmateEvery1(void*) {
    Call(Modules().message_list_every1);
    Call(Modules().sync_every1);
    Call(Modules().calendar_generate_notifies_every1);
    Call(Modules().messages_every1);
    Call(Modules().notify_every1);
    Call(Modules().account_every1);
}

void QuillmateEvery10(void*) {
    Call(Modules().sync_every10);
}

void QuillmateTrayIconClick(bool left, bool double_click) {
    QM_TRACE();
    if (Modules().main_tray_click) Modules().main_tray_click(left, double_click);
}

void ImportContacts(void*, TObject*) {
    QM_TRACE();
    if (Modules().import_or_export) Modules().import_or_export(2, true);
}

void ExportContacts(void*, TObject*) {
    QM_TRACE();
    if (Modules().import_or_export) Modules().import_or_export(3, true);
}

void ShutDown(void*, TObject*) {
    QM_TRACE();
    QuillmateShutdown();
}

// A message that the confirmation window cannot show now waits in the queued message boxes.
void QueueConfirmMessage(const ConfirmParameters& message) {
    QuillmateAddMessage(message);
}

// What the shutdown would write, for the upgrade's hand-over, which ends the program without it.
void WritePendingSaves() {
    QM_TRACE();
    if (Modules().sync_index_save_pending && Modules().sync_index_save_pending())
        Call(Modules().sync_save_xfile_index_now);
}

// The forms made by a module's creator: centred and registered for translation.
TIForm* CreateModuleForm(TIForm* (*create)(), const char* name) {
    if (!create) return nullptr;
    TIForm* form = create();
    if (!form) return nullptr;
    CentreToDesktop(form);
    LangFormCreated(form, TDoLangEvent(form, &TIForm::DoLang), name);
    return form;
}

// The first copy's messaging window and what became of the hand-over to it.
enum class HandOver { handed, no_window, no_answer };

// Hands the arguments to the first copy's messaging window. no_window when there is no such
// window (any more: a first copy that ended meanwhile releases the mutex, so this copy may
// become the first); no_answer when the window is there but did not take the command line
// within the time-out (a stopped or hung first copy).
HandOver HandArgumentsToFirstCopy() {
    QM_TRACE();
    HWND first = FindWindow(nullptr, GuiUtilitiesMessagingName().c_str());
    if (!first) return HandOver::no_window;
    SetForegroundWindow(first);
    COPYDATASTRUCT record;
    record.dwData = message_numbers.command_line_args;
    record.cbData = static_cast<DWORD>(argument_block.Length());
    record.lpData = const_cast<char*>(argument_block.c_str());
    // The first copy answers 1 once it has obeyed the command line.
    const LRESULT result =
        SendMessage(first, WM_COPYDATA, reinterpret_cast<WPARAM>(Application->Handle()),
                    reinterpret_cast<LPARAM>(&record));
    if (result != 0) return HandOver::handed;
    if (!IsWindow(first)) return HandOver::no_window;
    emsg("The running copy did not confirm the command line");
    return HandOver::no_answer;
}

AnsiString NoAnswerText() {
    return alang_getf("%s is already running, but it does not answer.\n\nPlease wait a moment "
                      "and try again, or end the other copy.",
                      ProgramName());
}

// Makes the preferences window now, once, if start-up put it off.
void MakePreferencesWindow() {
    if (!preferences_form_wanted) return;
    preferences_form_wanted = false;
    dmsg("Making the preferences window");
    preferences_form = CreateModuleForm(Modules().create_preferences, "Preferences");
    if (preferences_form) SetModuleWindow(kPreferencesWindow, &preferences_form);
}

void MakePreferencesWindowLater(void*, TObject*) {
    MakePreferencesWindow();
}

const TNotifyEvent kMakePreferencesWindow(&MakePreferencesWindowLater, nullptr);

} // namespace

void QuillmateInitTest() {
    QM_TRACE();
    dmsg("arg0=[%s]", ProgramArg(0));
}

void CreatecommonQuillmateForms() {
    QM_TRACE();
    Application->CreateForm(base_form);
    SetDummyForm(base_form);
    TextWidthSetMeasuringForm(base_form);
    // The preferences load now, before anything reads them; their window, whose controls take
    // longer to make than the rest of the start before the tray icon, follows the icon.
    Call(Modules().load_preferences);
    preferences_form_wanted = Modules().create_preferences != nullptr;
    message_from_form = CreateModuleForm(Modules().create_message_from, "MessageFrom");
}

void CreateAllQuillmateForms() {
    QM_TRACE();
    CreatecommonQuillmateForms();
    MakePreferencesWindow();
    Call(Modules().calendar_create_all_forms);
    Call(Modules().messaging_create_all_forms);
    Call(Modules().putfile_create_all_forms);
    TUpgrade* upgrade = UpgradeWindowCreate();
    CentreToDesktop(upgrade);
    LangFormCreated(upgrade, TDoLangEvent(upgrade, &TUpgrade::DoLang), "Upgrade");
    CreateModuleForm(Modules().create_import_or_export, "ImportOrExport");
    CreateModuleForm(Modules().create_sync_status, "SyncStatus");
}

void QuillmateInit() {
    QM_TRACE();
    Step("QuillmateInitTest");
    QuillmateInitTest();

    Step("RegisterWindowMessage");
    QuillmateRegisterMessages();

    Step("SocketSetOnCanAttemptNetworkConnections");
    SocketSetOnCanAttemptNetworkConnections(&QuillmateCanAttemptNetworkConnections);
    Step("LangSetOnChanged");
    LangSetOnChanged(&QuillmateLangChanged);
    SetConfirmQueueHook(&QueueConfirmMessage);
    SetPendingSavesWriter(&WritePendingSaves);
    SetUploadStartHandler(&QuillmateStartDo);

    // The file after "-upload" is handed over with its whole path: the running copy's current
    // folder is not this one's.
    std::vector<std::string> whole;
    for (int i = 0; i < ProgramArgCount(); ++i) {
        const bool file = i > 0 && std::strcmp(ProgramArg(i - 1), "-upload") == 0;
        std::error_code error;
        const std::filesystem::path path =
            file ? std::filesystem::absolute(ProgramArg(i), error) : std::filesystem::path();
        whole.push_back(file && !error ? path.string() : std::string(ProgramArg(i)));
    }
    std::vector<const char*> arguments;
    for (const std::string& argument : whole)
        arguments.push_back(argument.c_str());
    argument_block = QuillmateArgumentBlock(arguments.data(), static_cast<int>(arguments.size()));

    // Whether this copy runs at all is settled before any module or form comes up: a copy that
    // hands its command line over or is refused reads and writes nothing of the data folder,
    // and nothing of it (no tick, no session) runs while its refusal is shown.
    Step("GetInstanceMutex");
    for (int round = 0;; ++round) {
        if (GetInstanceMutex()) break;
        if (!InstanceFailure().IsEmpty()) RefuseStart(InstanceFailure(), 1);
        // A command line that cannot reach the first copy is refused here, not lost there.
        if (static_cast<unsigned long>(argument_block.Length()) > qm::kRemoteCopyDataMax)
            RefuseStart(alang_getf("%s is already running, and this command line is too long to "
                                   "hand to it (%d bytes; at most %d).",
                                   ProgramName(), argument_block.Length(),
                                   static_cast<int>(qm::kRemoteCopyDataMax)),
                        1);
        const HandOver hand_over = HandArgumentsToFirstCopy();
        if (hand_over == HandOver::handed) {
            Step("second copy");
            second_copy = true;
            PostMessage(Application->Handle(), WM_CLOSE, 0, 0);
            return;
        }
        if (hand_over == HandOver::no_answer || round + 1 >= kFindWindowRounds)
            RefuseStart(NoAnswerText(), 1);
        Sleep(kFindWindowPauseMs);
    }

    Step("GetInstanceLock");
    LibMkDirFor(InstanceLockPath());
    if (!GetInstanceLock(InstanceLockPath())) {
        if (!InstanceFailure().IsEmpty()) RefuseStart(InstanceFailure(), 1);
        RefuseStart(alang_getf("%s is already running using the folder %s\n\nOnly one instance "
                               "of Quillmate can use a given data folder at a time.",
                               ProgramName(), FileUser("").c_str()),
                    0);
    }

    Step("CreatecommonQuillmateForms");
    CreatecommonQuillmateForms();
    Step("lang_set_created");
    lang_set_created(1);
    Step("SetTaskBar");
    SetTaskBar(false);
    Step("LoadAppIcon");
    LoadAppIcon("Main.ico");
    Application->ShowMainForm = false;

    Step("GuiTrayInit");
    if (Modules().tray_init) Modules().tray_init(&QuillmateTrayIconClick);
    Step("QuillmateGuiInit");
    QuillmateGuiInit();
    Step("CreateMessagingWindow");
    CreateMessagingWindow(&QuillmateLoop);

    Step("QuillmateEnableAllHotKeys");
    QuillmateEnableAllHotKeys(Modules().hot_keys_enabled && Modules().hot_keys_enabled());
    Step("CalendarInitCheck");
    Call(Modules().calendar_init_check);
    Step("QuillmateStartDo");
    QuillmateStartDo(QuillmateParseArgs(arguments.data(), static_cast<int>(arguments.size())));
    Step("start-up complete");
    startup_complete = true;
    // At the first tick, by when the tray host has docked the icon and the login is under way.
    if (preferences_form_wanted) CallMeInTenths(kMakePreferencesWindow, 1, nullptr);
}

void QuillmateGuiInit() {
    QM_TRACE();
    SetOnEveryPoint1(&QuillmateEveryPoint1, nullptr);
    SetOnEvery10(&QuillmateEvery10, nullptr);
    SetOnEvery1(&QuillmateEvery1, nullptr);
    SetTicksMayPair(&QuillmateTicksMayPair, nullptr);
    QuillmateAppearanceInit();
    Call(Modules().calendar_create_actions);
    Call(Modules().putfile_create_actions);
    MessagingCreateActions();
    QuillmateCreateCommonActions();
}

void QuillmateAppearanceInit() {
    QM_TRACE();
    AppearanceInit(FileUser("ColorSchemes.txt"), PathFile("ColorSchemes.default"));
}

void QuillmateCreateCommonActions() {
    QM_TRACE();
    QuillmateAddAction("Import Contacts", TNotifyEvent(&ImportContacts, nullptr),
                       kActionModuleCommon);
    QuillmateAddAction("Export Contacts", TNotifyEvent(&ExportContacts, nullptr),
                       kActionModuleCommon);
    QuillmateAddAction("Shut Down", TNotifyEvent(&ShutDown, nullptr), kActionModuleCommon);
}

void QuillmateStartDo(int flags) {
    QM_TRACE();
    imsg("Start flags 0x%x", static_cast<unsigned>(flags));
    if (flags & kStartStop) {
        if (startup_complete) {
            QuillmateShutdown();
            return;
        }
        imsg("Stop asked for during start-up: ending");
        ExitProcess(0);
    }
    if (flags & kStartKeepRunning) QuillmateSetKeepRunning(true);
    if (flags & kStartTray) Call(Modules().tray_start);
    if (flags & kStartPreferences)
        if (TIForm* preferences = QuillmatePreferencesForm()) OpenWindow(preferences);
    if ((flags & kStartFileSharing) && Modules().putfile_start) Modules().putfile_start(true);
    if (flags & kStartCrashTest) lib_crash();
    if (flags & kStartMemoryTest) lib_mem_crash();
    if ((flags & kStartCalendar) && Modules().calendar_start) Modules().calendar_start(true);
    if (flags & kStartMessaging) MessagingStart(true);
    if (flags & kStartTestMode) {
        testing = true;
        if (Modules().putfile_start) Modules().putfile_start(true);
        Call(Modules().putfile_share_files);
    }
    if (Modules().required_prefs_set && !Modules().required_prefs_set()) {
        if (TIForm* preferences = QuillmatePreferencesForm()) OpenWindow(preferences);
        Call(Modules().set_account_page);
    }
}

bool QuillmateCanAttemptNetworkConnections() {
    QM_TRACE();
    if (!Modules().check_connected_to_internet || !Modules().check_connected_to_internet())
        return true;
    if (!force_next_connection) {
        bool connected = true;
        try {
            connected = IsConnectedToInternet();
        } catch (...) {
            emsg("The internet connection test failed; taken as connected");
        }
        if (!connected) return false;
    }
    force_next_connection = false;
    return true;
}

void QuillmateForceNextConnection() {
    force_next_connection = true;
}

bool QuillmateTesting() {
    return testing;
}

int QuillmateModeCheckDo() {
    return 2;
}

void QuillmateShutdown() {
    QM_TRACE();
    if (shutdown_done) return;
    Step("QuillmateCloseAllWindows");
    if (!QuillmateCloseAllWindows()) return;
    if (!second_copy && Modules().sync_index_save_pending && Modules().sync_index_save_pending()) {
        Step("SyncSaveXFileIndexNow");
        Call(Modules().sync_save_xfile_index_now);
    }
    shutdown_done = true;
    Step("SetTerminatingNow");
    SetTerminatingNow();
    WaitingMessagesFree();
    Step("GuiTrayShutdown");
    Call(Modules().tray_shutdown);
    // The end of the tray's window ends the loop; without a tray the shell ends it itself, so
    // that a shutdown asked for while the loop runs always ends the run.
    PostQuitMessage(0);
    Step("PopupClear");
    PopupClear();
    Step("Preferences");
    CallMeCancel(kMakePreferencesWindow, nullptr);
    preferences_form_wanted = false;
    delete preferences_form;
    preferences_form = nullptr;
    Step("SyncFreeAll");
    Call(Modules().sync_free_all);
    Step("FreePictureCache");
    FreePictureCache();
    Step("QuillmateActionsFree");
    QuillmateActionsFree();
    Step("CalendarEventsFreeAll");
    Call(Modules().calendar_events_free_all);
    Step("IconCacheFree");
    IconCacheFree();
    Step("ContactsFree");
    Call(Modules().contacts_free);
    Step("OnlineFreeAll");
    Call(Modules().online_free_all);
    Step("GuiFontsAndColorsFreeAll");
    GuiFontsAndColorsFreeAll();
    Step("MessagesFreeAll");
    Call(Modules().messages_free_all);
    Step("Confirm");
    ConfirmFree();
    Step("Upgrade");
    delete Upgrade;
    Upgrade = nullptr;
    Step("SyncStatus");
    Call(Modules().sync_status_free);
    Step("PopupFree");
    PopupFree();
    Step("lang_free");
    lang_free();
    Step("tcp_free_all");
    tcp_free_all();
    Step("IsConnectedToInternetFree");
    IsConnectedToInternetFree();
    Step("DeleteSoonDo");
    DeleteSoonDo();
    Step("ShutDown Finished");
    smsg("ShutDown Finished");
    Step("diagnostics");
    mem_leak_report();
    util_log_stuff();
    GuiUtilitiesFree();
    msg_ring_free();
    fmsg_free();
}

void QuillmateRegisterMessages() {
    QM_TRACE();
    message_numbers.taskbar_created = RegisterWindowMessage("TaskbarCreated");
    message_numbers.spawn = RegisterWindowMessage("QuillmateSpawn");
    message_numbers.cmd_line = RegisterWindowMessage("QuillmateCmdLine");
    message_numbers.command_line_args = RegisterWindowMessage("QuillmateCommandLineArgs");
}

const QuillmateMessageNumbers& QuillmateMessages() {
    return message_numbers;
}

TIForm* QuillmatePreferencesForm() {
    MakePreferencesWindow();
    return preferences_form;
}

TIForm* QuillmatePreferencesFormIfMade() {
    return preferences_form;
}

TIForm* QuillmateBaseForm() {
    return base_form;
}

void SetStartupStepHook(void (*hook)(const char* step)) {
    step_hook = hook;
}
