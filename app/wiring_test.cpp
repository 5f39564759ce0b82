// The wiring of the running program, in process: the interface set-up of start-up registers
// the calendar's actions before the common ones, through the start-up table that the wiring
// fills, and the calendar's windows keep their placements through the registry's finder.
#include "app/wiring.h"

#include "calendar/model/entrypoints.h"
#include "platform/vcl/application.h"
#include "runtime/scheduler.h"
#include "shell/actions.h"
#include "shell/startmodules.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Wiring, StartUpRegistersTheCalendarsActionsFirstInTheirOrder) {
    Application->Initialize();
    WireLayers();
    EXPECT_EQ(StartupModuleHooks().calendar_init_check, &CalendarInitCheck);
    EXPECT_EQ(StartupModuleHooks().calendar_start, &CalendarStart);
    QuillmateActionsFree();
    QuillmateGuiInit();
    std::vector<std::string> names;
    std::vector<int> modules;
    for (int i = 0; i < QuillmateActions().Count(); ++i) {
        names.push_back(QuillmateActions().Item(i).name.str());
        modules.push_back(QuillmateActions().Item(i).module);
    }
    const std::vector<std::string> expected = {
        "View calendar",   "New event",       "Export calendar", "Import calendar",
        "Import Contacts", "Export Contacts", "Shut Down"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(modules,
              (std::vector<int>{kActionModuleCalendar, kActionModuleCalendar, kActionModuleCalendar,
                                kActionModuleCalendar, kActionModuleCommon, kActionModuleCommon,
                                kActionModuleCommon}));
    QuillmateActionsFree();
    SetOnEveryPoint1(nullptr, nullptr);
    SetOnEvery1(nullptr, nullptr);
    SetOnEvery10(nullptr, nullptr);
}

} // namespace
