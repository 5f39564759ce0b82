// Listener lists: order of calls, which closures count as one listener, adding and removing
// from inside a running notice (also from a notice started inside it), and a throwing
// listener whose exception reaches the application's handler while the others are still
// called.
#include "runtime/listeners.h"

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Listeners named by one letter that write "<letter><value>" to a shared log when called; a
// listener may be given something to do on its first call.
struct Board {
    ListenerList<int> list;
    std::string log;
};

struct Probe {
    char name = '?';
    Board* board = nullptr;
    std::function<void()> on_first_call;
    int calls = 0;

    void Heard(int value) {
        board->log += name;
        board->log += std::to_string(value);
        if (calls++ == 0 && on_first_call) on_first_call();
    }
    ListenerList<int>::Listener AsListener() { return {this, &Probe::Heard}; }
};

// Probes A, B, C and D on one board; A, B and C are added in that order.
struct Fixture {
    Board board;
    Probe probes[4];
    Fixture() {
        for (int i = 0; i < 4; ++i)
            probes[i] = Probe{char('A' + i), &board, nullptr, 0};
        for (int i = 0; i < 3; ++i)
            board.list.Add(probes[i].AsListener());
    }
    ListenerList<int>::Listener L(char name) { return probes[name - 'A'].AsListener(); }
    Probe& P(char name) { return probes[name - 'A']; }
    std::string NotifyAndTake(int value) {
        board.log.clear();
        board.list.Notify(value);
        return board.log;
    }
};

TEST(ListenerList, CallsEveryListenerInTheOrderAddedWithTheSameArguments) {
    ListenerList<int, const std::string&> list;
    std::vector<std::string> heard;
    struct Named {
        std::string name;
        std::vector<std::string>* heard;
        void Heard(int n, const std::string& text) {
            heard->push_back(name + ":" + std::to_string(n) + ":" + text);
        }
    };
    Named third{"third", &heard}, first{"first", &heard}, second{"second", &heard};
    for (Named* named : {&third, &first, &second})
        EXPECT_TRUE(list.Add({named, &Named::Heard}));
    list.Notify(7, "saved");
    EXPECT_EQ(heard,
              (std::vector<std::string>{"third:7:saved", "first:7:saved", "second:7:saved"}));
    ListenerList<> empty;
    empty.Notify();
    EXPECT_EQ(empty.Count(), 0u);
}

void CountInto(void* context, int value) {
    *static_cast<int*>(context) += value;
}

TEST(ListenerList, AListenerIsItsCodeAndItsObjectAndIsInTheListOnce) {
    ListenerList<int> list;
    int first = 0, second = 0;
    const ListenerList<int>::Listener to_first(&CountInto, &first), to_second(&CountInto, &second);
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_TRUE(list.Add(to_first));
    EXPECT_FALSE(list.Add(ListenerList<int>::Listener(&CountInto, &first)));
    EXPECT_TRUE(list.Add(to_second));
    EXPECT_EQ(list.Count(), 2u);
    list.Notify(5);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 5);

    struct Two {
        int a = 0, b = 0;
        void A(int v) { a += v; }
        void B(int v) { b += v; }
    } two;
    EXPECT_TRUE(list.Add({&two, &Two::A}));
    EXPECT_TRUE(list.Add({&two, &Two::B}));
    EXPECT_TRUE(list.Remove({&two, &Two::A}));
    EXPECT_FALSE(list.Remove({&two, &Two::A}));
    EXPECT_FALSE(list.Contains({&two, &Two::A}));
    EXPECT_TRUE(list.Contains({&two, &Two::B}));
    EXPECT_TRUE(list.Remove(to_first));
    list.Notify(1);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(two.a, 0);
    EXPECT_EQ(two.b, 1);
    EXPECT_EQ(list.Count(), 2u);
}

// What B does on its first call, with A, B and C in the list, and what the running notice
// and the next one call.
TEST(ListenerList, ChangesMadeByARunningListenerTable) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> act;
        const char* running;
        const char* next;
    };
    const Case cases[] = {
        {"nothing", [](Fixture&) {}, "A1B1C1", "A2B2C2"},
        {"removes itself", [](Fixture& f) { f.board.list.Remove(f.L('B')); }, "A1B1C1", "A2C2"},
        {"removes a later one", [](Fixture& f) { f.board.list.Remove(f.L('C')); }, "A1B1", "A2B2"},
        {"removes an earlier one", [](Fixture& f) { f.board.list.Remove(f.L('A')); }, "A1B1C1",
         "B2C2"},
        {"removes one not in the list", [](Fixture& f) { f.board.list.Remove(f.L('D')); }, "A1B1C1",
         "A2B2C2"},
        {"adds one", [](Fixture& f) { f.board.list.Add(f.L('D')); }, "A1B1C1", "A2B2C2D2"},
        {"adds one already there", [](Fixture& f) { f.board.list.Add(f.L('A')); }, "A1B1C1",
         "A2B2C2"},
        {"removes a later one and adds it again",
         [](Fixture& f) {
             f.board.list.Remove(f.L('C'));
             f.board.list.Add(f.L('C'));
         },
         "A1B1", "A2B2C2"},
        {"removes itself and adds itself again",
         [](Fixture& f) {
             f.board.list.Remove(f.L('B'));
             f.board.list.Add(f.L('B'));
         },
         "A1B1C1", "A2C2B2"},
        {"removes all three",
         [](Fixture& f) {
             for (char name : {'C', 'B', 'A'})
                 f.board.list.Remove(f.L(name));
         },
         "A1B1", ""},
        {"removes the others and adds a new one",
         [](Fixture& f) {
             f.board.list.Remove(f.L('A'));
             f.board.list.Remove(f.L('C'));
             f.board.list.Add(f.L('D'));
         },
         "A1B1", "B2D2"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.P('B').on_first_call = [&] { c.act(f); };
        EXPECT_EQ(f.NotifyAndTake(1), c.running) << "B " << c.what;
        EXPECT_EQ(f.NotifyAndTake(2), c.next) << "B " << c.what;
    }
}

TEST(ListenerList, ANoticeStartedByAListenerCallsTheListAsItIsThenTheOuterOneGoesOn) {
    Fixture f;
    // B adds D and starts the notice again; inside it C removes itself, so that the outer
    // notice, going on after B, does not call C any more and never calls D.
    f.P('B').on_first_call = [&] {
        f.board.list.Add(f.L('D'));
        f.board.list.Notify(9);
    };
    f.P('C').on_first_call = [&] { f.board.list.Remove(f.L('C')); };
    EXPECT_EQ(f.NotifyAndTake(1), "A1B1A9B9C9D9");
    EXPECT_EQ(f.NotifyAndTake(2), "A2B2D2");
    EXPECT_EQ(f.board.list.Count(), 3u);
}

struct Caught {
    std::vector<std::string> messages;
    std::vector<TObject*> senders;
    void Handle(TObject* sender, Exception* e) {
        messages.push_back(e->Message.str());
        senders.push_back(sender);
    }
};

TEST(ListenerList, AThrowingListenerIsReportedToTheApplicationAndTheOthersAreCalled) {
    Application->Initialize();
    qm::vcl::test::FreshApplication fresh;
    Caught caught;
    Application->OnException = TExceptionEvent(&caught, &Caught::Handle);
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* reported;
    };
    const Case cases[] = {
        {"a class library exception", [] { throw EConvertError("not a number"); }, "not a number"},
        {"a standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"anything else", [] { throw 42; }, "Unknown exception"},
    };
    for (const Case& c : cases) {
        caught = Caught{};
        Fixture f;
        // A throws on every call, B throws on its first after removing itself; C must still
        // be called each time.
        struct Thrower {
            Board* board;
            std::function<void()> raise;
            void Heard(int value) {
                board->log += "A" + std::to_string(value);
                raise();
            }
        } thrower{&f.board, c.raise};
        f.board.list.Remove(f.L('A'));
        f.board.list.Remove(f.L('B'));
        f.board.list.Remove(f.L('C'));
        f.board.list.Add({&thrower, &Thrower::Heard});
        f.board.list.Add(f.L('B'));
        f.board.list.Add(f.L('C'));
        f.P('B').on_first_call = [&] {
            f.board.list.Remove(f.L('B'));
            c.raise();
        };
        EXPECT_NO_THROW(EXPECT_EQ(f.NotifyAndTake(1), "A1B1C1")) << c.what;
        EXPECT_EQ(caught.messages, (std::vector<std::string>{c.reported, c.reported})) << c.what;
        EXPECT_EQ(caught.senders, (std::vector<TObject*>{Application, Application})) << c.what;
        EXPECT_EQ(f.NotifyAndTake(2), "A2C2") << c.what;
        EXPECT_EQ(caught.messages.size(), 3u) << c.what;
        EXPECT_EQ(f.board.list.Count(), 2u) << c.what;
    }
}

} // namespace
