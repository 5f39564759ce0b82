// Tests of the queued message boxes: de-duplication, order, the show condition, the results
// and their callbacks, the line split, the wait behind another modal window, and the end of
// the run. The messages are answered by the dialog provider's script.
#include "shell/messagequeue.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "runtime/framestate.h"
#include "runtime/modal.h"
#include "shell/prefshooks.h"

#include <functional>
#include <string>
#include <vector>

using qm::vcl::test::LoopUntil;
using qm::vcl::test::RunLoopFor;

namespace {

class MessageQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            shown.push_back(std::string(request.title.c_str()) + "|" + request.text.c_str());
            flags.push_back(request.flags);
            waiting_when_shown.push_back(WaitingMessageCount());
            if (inside) inside();
            qm::DialogAnswer answer;
            answer.button = IDOK;
            if (!answers.empty()) {
                answer.button = answers.front();
                answers.erase(answers.begin());
            }
            return answer;
        });
    }
    void TearDown() override {
        qm::SetDialogScript(nullptr);
        SetQueuedMessageShow(nullptr);
        SetPreferencesSaver(nullptr);
        WaitingMessagesFree();
    }
    // Runs the loop until `count` messages have been shown and the queue is empty.
    bool ShownAll(size_t count) {
        return LoopUntil([&] { return shown.size() >= count && WaitingMessageCount() == 0; });
    }

    std::vector<std::string> shown;
    std::vector<UINT> flags;
    std::vector<int> answers;
    std::vector<int> waiting_when_shown;
    std::function<void()> inside;
};

MessageParameters Message(const char* title, std::vector<const char*> lines) {
    MessageParameters m;
    MessageParametersClear(m);
    m.confirm.Title = title;
    m.confirm.FirstCaption = "OK";
    for (const char* line : lines)
        m.confirm.Lines.Add(line);
    return m;
}

TEST_F(MessageQueue, EqualWaitingMessagesAreShownOnceAndEachWaitsForThePreviousOne) {
    QuillmateAddOKMessage("A", "first");
    QuillmateAddOKMessage("A", "first");
    QuillmateAddOKMessage("B", "second");
    QuillmateAddOKMessage("A", "first");
    QuillmateAddOKMessage("C", "third");
    EXPECT_EQ(WaitingMessageCount(), 3);
    EXPECT_TRUE(shown.empty()); // nothing shows before the loop comes to the queue
    // While A is on screen, B and C wait; an A queued now equals only the one on screen, so
    // it is queued and shown again after C.
    inside = [&] {
        if (shown.size() == 1) QuillmateAddOKMessage("A", "first");
    };
    ASSERT_TRUE(ShownAll(4));
    RunLoopFor(20);
    EXPECT_EQ(shown, (std::vector<std::string>{"A|first", "B|second", "C|third", "A|first"}));
    EXPECT_EQ(waiting_when_shown, (std::vector<int>{2, 2, 1, 0}));
}

TEST_F(MessageQueue, EqualityComparesTitleLinesAndTheFirstTwoCaptionsOnly) {
    bool flag = true;
    struct Case {
        const char* what;
        std::function<void(MessageParameters&)> change;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"nothing", [](MessageParameters&) {}, true},
        {"title", [](MessageParameters& m) { m.confirm.Title = "T2"; }, false},
        {"title case", [](MessageParameters& m) { m.confirm.Title = "t"; }, false},
        {"a line", [](MessageParameters& m) { m.confirm.Lines.Item(1) = "z"; }, false},
        {"one line more", [](MessageParameters& m) { m.confirm.Lines.Add("z"); }, false},
        {"one line less", [](MessageParameters& m) { m.confirm.Lines.SetCount(1); }, false},
        {"first caption", [](MessageParameters& m) { m.confirm.FirstCaption = "Ok"; }, false},
        {"second caption", [](MessageParameters& m) { m.confirm.SecondCaption = "No"; }, false},
        {"third caption", [](MessageParameters& m) { m.confirm.ThirdCaption = "Del"; }, true},
        {"check box text", [](MessageParameters& m) { m.confirm.Check1Text = "Show"; }, true},
        {"show condition", [&](MessageParameters& m) { m.confirm.StillWanted = &flag; }, true},
        {"callback",
         [](MessageParameters& m) {
             m.on_first_button = TNotifyEvent(
                 +[](void*, TObject*) {}, nullptr);
         },
         true},
    };
    for (const Case& c : cases) {
        MessageParameters a = Message("T", {"x", "y"});
        MessageParameters b = a;
        c.change(b);
        EXPECT_EQ(QuillmateMessageEqual(a, b), c.equal) << c.what;
        EXPECT_EQ(QuillmateMessageEqual(b, a), c.equal) << c.what;
    }
    // And the queue follows the rule: a message differing only in its check box is dropped.
    QuillmateAddOKMessageWithCheckbox("T", "x", "box one", &flag, nullptr, false);
    QuillmateAddOKMessageWithCheckbox("T", "x", "box two", &flag, nullptr, false);
    EXPECT_EQ(WaitingMessageCount(), 1);
}

TEST_F(MessageQueue, ClearingTheBoxDropsTheWaitingMessagesOfItsKindAndSavesAtOnce) {
    bool warn = true;
    static int saves;
    saves = 0;
    static std::vector<std::string>* log;
    log = &shown;
    SetPreferencesSaver([] {
        ++saves;
        log->push_back("saved");
    });
    const char* box = "Show this message in future";
    QuillmateAddOKMessageWithCheckbox("", "deleted: a.txt", box, &warn, &warn, false);
    QuillmateAddOKMessageWithCheckbox("", "deleted: b.txt", box, &warn, &warn, false);
    QuillmateAddOKMessage("Other", "still wanted");
    QuillmateAddOKMessageWithCheckbox("", "deleted: c.txt", box, &warn, &warn, false);
    inside = [&] {
        if (shown.size() == 1) warn = false; // the user clears the box of the first one
    };
    ASSERT_TRUE(ShownAll(4));
    RunLoopFor(20);
    EXPECT_EQ(shown, (std::vector<std::string>{"|deleted: a.txt", "saved", "Other|still wanted",
                                               "saved"}));
    EXPECT_EQ(saves, 2);
}

TEST_F(MessageQueue, TheResultPicksTheCallback) {
    struct Case {
        const char* second;
        const char* third;
        int answer;      // the dialog provider's button
        UINT flags;      // the box the message asked for
        const char* ran; // which callback ran
    };
    const Case cases[] = {
        {"", "", IDOK, MB_OK, "first"},
        {"", "", IDCANCEL, MB_OK, "second"}, // closed by its close box: result 2
        {"No", "", IDYES, MB_YESNO, "first"},
        {"No", "", IDNO, MB_YESNO, "second"},
        {"No", "Delete", IDNO, MB_YESNOCANCEL, "second"},
        {"No", "Delete", IDCANCEL, MB_YESNOCANCEL, "third"},
    };
    static std::string ran;
    for (const Case& c : cases) {
        shown.clear();
        flags.clear();
        ran.clear();
        answers = {c.answer};
        MessageParameters m = Message("Question", {"Which one?"});
        m.confirm.SecondCaption = c.second;
        m.confirm.ThirdCaption = c.third;
        m.on_first_button = TNotifyEvent(
            +[](void*, TObject* sender) { ran = sender ? "sender" : "first"; }, nullptr);
        m.on_second_button = TNotifyEvent(
            +[](void*, TObject* sender) { ran = sender ? "sender" : "second"; }, nullptr);
        m.on_third_button = TNotifyEvent(
            +[](void*, TObject* sender) { ran = sender ? "sender" : "third"; }, nullptr);
        QuillmateAddMessage(m);
        ASSERT_TRUE(LoopUntil([&] { return !ran.empty(); })) << c.answer;
        EXPECT_EQ(ran, c.ran) << c.second << "/" << c.third << " answer " << c.answer;
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0] & 0xF, c.flags);
    }
}

TEST_F(MessageQueue, AnOKMessageKeepsItsParagraphsWithoutBlankLines) {
    static std::vector<ConfirmParameters>* seen;
    std::vector<ConfirmParameters> records;
    seen = &records;
    SetQueuedMessageShow([](const ConfirmParameters& confirm) {
        seen->push_back(confirm);
        return 1;
    });
    QuillmateAddOKMessage("Title", "One line\r\n\r\nTwo\n\nthree\r\n");
    QuillmateAddOKMessage("Empty", "");
    ASSERT_TRUE(LoopUntil([&] { return records.size() == 2; }));
    ASSERT_EQ(records[0].Lines.Count(), 3);
    EXPECT_STREQ(records[0].Lines.Item(0).c_str(), "One line");
    EXPECT_STREQ(records[0].Lines.Item(1).c_str(), "Two");
    EXPECT_STREQ(records[0].Lines.Item(2).c_str(), "three");
    EXPECT_STREQ(records[0].Title.c_str(), "Title");
    EXPECT_STREQ(records[0].FirstCaption.c_str(), "OK");
    EXPECT_TRUE(records[0].SecondCaption.IsEmpty());
    EXPECT_EQ(records[0].Check1Value, nullptr);
    EXPECT_EQ(records[1].Lines.Count(), 0);
}

TEST_F(MessageQueue, AWindowThatFailsDoesNotStopTheMessagesAfterIt) {
    static std::vector<std::string>* seen;
    std::vector<std::string> titles;
    seen = &titles;
    SetQueuedMessageShow([](const ConfirmParameters& confirm) -> int {
        seen->push_back(confirm.Title.c_str());
        if (seen->size() == 1) throw Exception("the window could not be made");
        return 1;
    });
    QuillmateAddOKMessage("First", "fails");
    QuillmateAddOKMessage("Second", "follows");
    ASSERT_TRUE(LoopUntil([&] { return titles.size() == 2; }));
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second"}));
    // The failure itself reached the application's exception box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("the window could not be made"), std::string::npos) << shown[0];
}

// A form that, once its modal loop runs, queues a message, lets the loop run on for a while
// and then closes itself.
struct Question : TForm {
    Question() : TForm(nullptr) {
        SetBounds(50, 50, 200, 100);
        timer.SetInterval(10);
        timer.OnTimer = TNotifyEvent(this, &Question::Tick);
    }
    void Tick(TObject*) {
        if (++ticks == 1) QuillmateAddOKMessage("Queued", "while asking");
        if (ticks == 10) {
            timer.SetEnabled(false);
            shown_while_open = shown_so_far();
            ModalResult = mrOk;
        }
    }
    TTimer timer{nullptr};
    int ticks = 0;
    std::function<size_t()> shown_so_far;
    size_t shown_while_open = 99;
};

TEST_F(MessageQueue, AMessageQueuedDuringAnotherModalWindowWaitsUntilItCloses) {
    Question question;
    question.shown_so_far = [&] { return shown.size(); };
    EXPECT_EQ(ShowModalDialog(nullptr, &question), mrOk);
    EXPECT_EQ(question.shown_while_open, 0u);
    ASSERT_TRUE(ShownAll(1));
    EXPECT_EQ(shown[0], "Queued|while asking");
}

// Once the run is ending the queue shows nothing, and a message on screen when the end began
// neither saves nor runs its callback. The terminating flag lasts for the rest of the process,
// so each case runs in a child process that reports what happened by its exit code.
TEST_F(MessageQueue, NothingIsShownOrSavedOnceTheProgramIsTerminating) {
    EXPECT_EXIT(
        {
            static int saves = 0;
            SetPreferencesSaver([] { ++saves; });
            QuillmateAddOKMessage("Late", "queued before the end");
            SetTerminatingNow();
            QuillmateAddOKMessage("Later", "queued after the end");
            RunLoopFor(100);
            std::exit(static_cast<int>(shown.size()) * 10 + saves);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            static int saves = 0;
            static bool called = false;
            SetPreferencesSaver([] { ++saves; });
            MessageParameters m = Message("On screen", {"when the end begins"});
            m.on_first_button = TNotifyEvent(
                +[](void*, TObject*) { called = true; }, nullptr);
            inside = [] { SetTerminatingNow(); };
            QuillmateAddMessage(m);
            QuillmateAddOKMessage("Next", "never shown");
            LoopUntil([&] { return !shown.empty(); });
            RunLoopFor(100);
            std::exit(static_cast<int>(shown.size()) * 10 + saves + (called ? 100 : 0));
        },
        ::testing::ExitedWithCode(10), "");
}

} // namespace
