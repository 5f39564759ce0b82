// Tests of the single-instance names, the instance mutex and the dummy form.
#include "runtime/instance.h"

#include "platform/vcl/forms.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "runtime/framestate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

TEST(InstanceNames, AreFormedFromTheExactProgramPath) {
    const char* path = "/opt/Program Files/Tool/Tool";
    EXPECT_STREQ("InstanceMutex/opt/Program Files/Tool/Tool", InstanceMutexName(path).c_str());
    EXPECT_STREQ("MessagingWindow/opt/Program Files/Tool/Tool",
                 GuiUtilitiesMessagingNameDo(path).c_str());
    EXPECT_STREQ("ClassMessagingWindow/opt/Program Files/Tool/Tool",
                 GuiUtilitiesMessagingClassNameDo(path).c_str());
    // A path far longer than any fixed buffer is kept whole.
    const std::string deep = "/opt/" + std::string(3000, 'd') + "/quillmate";
    EXPECT_EQ("InstanceMutex" + deep, InstanceMutexName(deep.c_str()).str());
}

// Program files in two folders are two programs, however alike their paths: each name of one
// differs from that of the other, and each takes its own mutex.
TEST(InstanceNames, PathsThatDifferOnlyInCaseOrBlanksAreNotTakenForOne) {
    const std::pair<const char*, const char*> pairs[] = {
        {"/opt/Quill/quillmate", "/opt/quill/quillmate"},
        {"/opt/my quill/quillmate", "/opt/my_quill/quillmate"},
        {"/opt/a/b/quillmate", "/opt/a\\b/quillmate"},
        {"/opt/c d/quillmate", "/opt/c/d/quillmate"},
        {"/opt/quill/Quillmate", "/opt/quill/QUILLMATE"},
    };
    for (const auto& [one, other] : pairs) {
        SCOPED_TRACE(std::string(one) + " / " + other);
        EXPECT_NE(InstanceMutexName(one), InstanceMutexName(other));
        EXPECT_NE(GuiUtilitiesMessagingNameDo(one), GuiUtilitiesMessagingNameDo(other));
        EXPECT_NE(GuiUtilitiesMessagingClassNameDo(one), GuiUtilitiesMessagingClassNameDo(other));
        ASSERT_TRUE(GetInstanceMutex2(one));
        EXPECT_TRUE(GetInstanceMutex2(other)) << "the other program's mutex is free";
        EXPECT_FALSE(GetInstanceMutex2(one)) << "held";
    }
}

TEST(InstanceMutex, HeldOnceAndAnsweredTrueForAnyPathWhileHeld) {
    ASSERT_TRUE(GetInstanceMutexDo(const_cast<char*>("/opt/quillmate/first")));
    EXPECT_TRUE(GetInstanceMutexDo(const_cast<char*>("/opt/quillmate/other")));
    FreeInstanceMutex();
    // The lock mutex of a path that this process holds already counts as held by another.
    ASSERT_TRUE(GetInstanceMutex2(const_cast<char*>("/tmp/instance.lock")));
    EXPECT_FALSE(GetInstanceMutexDo(const_cast<char*>("/tmp/instance.lock")));
    FreeInstanceMutex();
}

TEST(InstanceMutex, AMutexThatCannotBeMadeIsToldApartFromAnotherCopy) {
    namespace fs = std::filesystem;
    fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path folder = runtime / "quillmate";
    fs::path aside = runtime / "quillmate.aside";
    fs::remove_all(aside);
    fs::create_directories(folder);
    fs::rename(folder, aside);
    // A link planted in place of the private run-time folder: the mutex cannot be made.
    fs::create_directory_symlink(aside, folder);
    EXPECT_FALSE(GetInstanceMutexDo(const_cast<char*>("/opt/quillmate/refused")));
    EXPECT_NE(std::string::npos, std::string(InstanceFailure().c_str()).find("is a link"))
        << InstanceFailure().c_str();
    EXPECT_FALSE(GetInstanceMutex2(const_cast<char*>("/opt/quillmate/refused.lock")));
    EXPECT_FALSE(InstanceFailure().IsEmpty());
    fs::remove(folder);
    fs::rename(aside, folder);
    // Our own folder with a loose mode is tightened, and the mutex is made.
    fs::permissions(folder, fs::perms::all);
    EXPECT_TRUE(GetInstanceMutexDo(const_cast<char*>("/opt/quillmate/refused")))
        << "a later call tries again";
    EXPECT_EQ(fs::perms::owner_all, fs::status(folder).permissions());
    // Held by another (here: by a second handle of this process) reads as another copy.
    ASSERT_TRUE(GetInstanceMutex2(const_cast<char*>("/tmp/another.lock")));
    EXPECT_FALSE(GetInstanceMutex2(const_cast<char*>("/tmp/another.lock")));
    EXPECT_TRUE(InstanceFailure().IsEmpty());
    FreeInstanceMutex();
}

TEST(DummyWindow, TwoCallsMakeOneOffScreenToolWindow) {
    int forms = Screen->FormCount();
    FocusDummyWindow();
    FocusDummyWindow();
    EXPECT_EQ(forms + 1, Screen->FormCount());
    TCustomForm* form = Screen->Forms(Screen->FormCount() - 1);
    EXPECT_NE(nullptr, dynamic_cast<TDummyForm*>(form));
    EXPECT_EQ(bsToolWindow, form->BorderStyle());
    EXPECT_EQ(-9000, form->Left());
    EXPECT_EQ(1, form->Width());
}

} // namespace

namespace {

int messages_seen = 0;

LRESULT CountingProcedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_USER + 7) ++messages_seen;
    return DefWindowProc(window, msg, wparam, lparam);
}

TEST(MessagingWindow, IsCreatedOnceAndFoundByItsName) {
    char program[] = "/opt/Quillmate/Quillmate";
    char* args[] = {program};
    SetProgramArgs(1, args);
    EXPECT_EQ(nullptr, GetMessagingWindowHandle());
    ASSERT_TRUE(CreateMessagingWindow(&CountingProcedure));
    HWND window = GetMessagingWindowHandle();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessage(window, WM_USER + 7, 0, 0);
    EXPECT_EQ(1, messages_seen);
    EXPECT_EQ(window, FindWindow(GuiUtilitiesMessagingClassName().c_str(),
                                 "MessagingWindow/opt/Quillmate/Quillmate"));
    EXPECT_EQ(nullptr, FindWindow(nullptr, "MessagingWindow/opt/quillmate/quillmate"))
        << "another program's name";
    EXPECT_FALSE(CreateMessagingWindow(&CountingProcedure)) << "the class exists already";
}

} // namespace
