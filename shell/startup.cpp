// The shell's start-up and shutdown (see startup.h).
#include "shell/startup.h"

#include "foundation/fileops.h"
#include "lang/langforms.h"
#include "net/teardown.h"
#include "platform/vcl/application.h"
#include "platform/vcl/textmeasure.h"
#include "runtime/desktop.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/iconcache.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/version.h"
#include "shell/instancelock.h"
#include "shell/messagequeue.h"
#include "shell/windowregistry.h"

#include <cstdio>
#include <cstdlib>

namespace {

TIForm* main_form = nullptr;
TDummyForm* base_form = nullptr;
bool shutdown_done = false;

// Tells the user why this copy cannot run and ends the process with the exit code.
[[noreturn]] void RefuseStart(const char* reason, int exit_code) {
    QM_TRACE();
    emsg("%s", reason);
    std::fprintf(stderr, "%s: %s\n", ProgramName(), reason);
    std::exit(exit_code);
}

} // namespace

void QuillmateInit() {
    QM_TRACE();
    if (!GetInstanceMutex()) {
        if (!InstanceFailure().IsEmpty()) RefuseStart(InstanceFailure().c_str(), 1);
        RefuseStart("another copy of this program is running already", 0);
    }
    LibMkDirFor(InstanceLockPath());
    if (!GetInstanceLock(InstanceLockPath())) {
        if (!InstanceFailure().IsEmpty()) RefuseStart(InstanceFailure().c_str(), 1);
        RefuseStart("another copy of the program uses the same data folder", 1);
    }
    Application->CreateForm(main_form);
    main_form->SetCaption(ProgramName());
    main_form->SetWidth(480);
    main_form->SetHeight(320);
    base_form = new TDummyForm(nullptr);
    SetDummyForm(base_form);
    TextWidthSetMeasuringForm(base_form);
    SetWindowIcon(Application->Handle());
    LangSetOnChanged(&QuillmateLangChanged);
    lang_set_created(1);
    OpenWindow(main_form);
}

void QuillmateShutdown() {
    QM_TRACE();
    if (shutdown_done) return;
    if (!QuillmateCloseAllWindows()) return;
    shutdown_done = true;
    SetTerminatingNow();
    WaitingMessagesFree();
    IconCacheFree();
    tcp_free_all();
    DeleteSoonDo();
    GuiUtilitiesFree();
}
