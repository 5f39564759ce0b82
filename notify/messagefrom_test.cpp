// The new-item ticker's rotation, driven tick by tick on the program's held clock (the tick
// count follows it): which text shows at each 200 ms tick, how often, in which colour, and
// when the strip hides; the short form of the texts.
#include "notify/messagefrom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "controls/iedit.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/timers.h"

namespace {

TEST(TickerShortForm, CutsAt150AndMakesLineBreaksBlanks) {
    const std::string long151(151, 'a'), long150(150, 'b');
    EXPECT_EQ(MessageShortForm(long151.c_str(), 150).str(), std::string(147, 'a') + "...");
    EXPECT_EQ(MessageShortForm(long150.c_str(), 150).str(), long150);
    EXPECT_EQ(MessageShortForm("one\r\ntwo\tthree", 150).str(), "one  two three");
    EXPECT_EQ(MessageShortForm("", 150).str(), "");
}

class Ticker : public testing::Test {
  protected:
    void SetUp() override {
        rtl_clock_set(1'800'000'000LL * 1'000'000);
        ticker_ = new TMessageFrom(nullptr);
    }
    void TearDown() override {
        delete ticker_;
        rtl_clock_real();
    }
    // One timer tick 200 ms on; gives what the strip shows then ("" when hidden).
    std::string Tick() {
        rtl_clock_advance(200'000);
        ticker_->MessageFromTimer->OnTimer(ticker_->MessageFromTimer);
        return Shown();
    }
    std::string Shown() {
        if (!ticker_->Showing()) return "";
        std::string caption = ticker_->TheLabel->Caption().c_str();
        return caption.substr(1, caption.size() - 2); // the blanks around the text
    }
    // The texts shown, one per second, until the strip hides (at most limit seconds).
    std::vector<std::string> Seconds(int limit) {
        std::vector<std::string> out;
        for (int s = 0; s < limit && ticker_->Showing(); ++s) {
            std::string text;
            for (int t = 0; t < 5; ++t)
                text = Tick();
            if (!text.empty()) out.push_back(text);
        }
        return out;
    }
    TMessageFrom* ticker_ = nullptr;
};

TEST_F(Ticker, TwoTextsAlternateOnceASecondFiveTimesEachThenTheStripHides) {
    EXPECT_FALSE(ticker_->Showing());
    ticker_->AddMessage(0, "first");
    EXPECT_EQ(Shown(), "first") << "the first text after a hidden spell shows at once";
    EXPECT_TRUE(ticker_->MessageFromTimer->Enabled());
    ticker_->AddMessage(0, "second");
    EXPECT_EQ(Shown(), "first") << "an added text waits for its turn";
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(Tick(), "first") << "a text stays a second";
    std::vector<std::string> seen = Seconds(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "first", "second", "first", "second",
                                              "first", "second", "first", "second"}));
    EXPECT_FALSE(ticker_->Showing());
    EXPECT_FALSE(ticker_->MessageFromTimer->Enabled());
    EXPECT_EQ(ticker_->Left(), -5000);
    EXPECT_EQ(ticker_->List(0).size(), 2u) << "used-up entries stay until removed";
}

TEST_F(Ticker, APositiveIdComesFirstInTheImportantColour) {
    ticker_->AddMessage(0, "plain"); // shown at once: the strip was hidden
    ticker_->AddMessage(-1, "low");
    ticker_->AddMessage(5, "important");
    std::vector<std::string> seen = Seconds(3);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "important");
    EXPECT_EQ(ticker_->TheLabel->Font()->Color(), ColorImportantWindowText());
    EXPECT_TRUE(ticker_->Current().highlight);
    ticker_->RemoveMessage(5, "important");
    EXPECT_EQ(Shown(), "plain") << "after a removal the next text comes at once";
    EXPECT_EQ(ticker_->TheLabel->Font()->Color(), ColorPopupText());
    // The zero list's five showings (one when it was added to the hidden strip, one at the
    // removal), then the negative list's three.
    std::vector<std::string> rest = Seconds(20);
    EXPECT_EQ(rest, (std::vector<std::string>{"plain", "plain", "plain", "low", "low", "low"}));
    EXPECT_FALSE(ticker_->Showing());
}

TEST_F(Ticker, RemovingFindsTheTextByItsShortFormAndAMissingOneChangesNoList) {
    const std::string with_breaks = "line one\nline two";
    ticker_->AddMessage(0, with_breaks.c_str());
    EXPECT_EQ(Shown(), "line one line two");
    ticker_->AddMessage(0, "other");
    ticker_->RemoveMessage(0, "not there");
    EXPECT_EQ(ticker_->List(0).size(), 2u);
    ticker_->RemoveMessage(0, "Other"); // letter case counts
    EXPECT_EQ(ticker_->List(0).size(), 2u);
    ticker_->RemoveMessage(0, with_breaks.c_str());
    ASSERT_EQ(ticker_->List(0).size(), 1u);
    EXPECT_EQ(ticker_->List(0)[0].text.str(), "other");
    EXPECT_EQ(Shown(), "other");
    ticker_->ClearAll();
    EXPECT_FALSE(ticker_->Showing());
    EXPECT_TRUE(ticker_->List(0).empty());
}

} // namespace
