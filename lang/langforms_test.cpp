// Translated windows: a change reaches every open window once, in order of registration, and
// each window's DoLang translates its texts and lays its controls out again; the hook takes
// the registry's place; a destroyed window is passed over.
#include "lang/langforms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/iform.h"
#include "lang/lang.h"
#include "lang/layout.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"

namespace {

std::vector<std::string> g_calls;

// A window as every window of the program is written: DoLang from the constructor, texts
// through alang_get, then the layout.
class TSampleForm : public TIForm {
  public:
    TSampleForm(const char* name) : TIForm(nullptr), name_(name) {
        box = new TCheckBox(this);
        box->SetParent(this);
        box->SetBounds(10, 10, 50, 20);
        edit = new TEdit(this);
        edit->SetParent(this);
        edit->SetBounds(0, 10, 60, 20);
        DoLang(true);
    }
    void DoLang(bool from_constructor) override {
        g_calls.push_back(name_ + (from_constructor ? ":new" : ":again"));
        if (!lang_do_change()) return;
        box->SetCaption(alang_get("Remember"));
        ControlsAlign(box, edit, nullptr);
    }
    TCheckBox* box;
    TEdit* edit;

  private:
    std::string name_;
};

int g_hook_calls = 0;
void Hook() {
    g_hook_calls++;
}

class LangForms : public testing::Test {
  protected:
    void SetUp() override {
        LangFormsReset();
        lang_init();
        TextWidthSetMeasuringForm(&measuring_);
        g_calls.clear();
        g_hook_calls = 0;
    }
    void TearDown() override {
        LangFormsReset();
        TextWidthSetMeasuringForm(nullptr);
        lang_free();
    }
    static void Register(TSampleForm* f, const char* name) {
        LangFormCreated(f, TDoLangEvent(f, &TSampleForm::DoLang), name);
    }
    TForm measuring_{nullptr};
};

TEST_F(LangForms, EveryWindowOnceInOrderAndLaidOutAgain) {
    TSampleForm a("a"), b("b"), c("c");
    Register(&a, "A");
    Register(&b, "B");
    Register(&c, "C");
    lang_changed(); // created value 0: the windows translate themselves
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:new", "b:new", "c:new"}));
    int english_left = a.edit->Left();
    lang_load_quillpost_format("");
    lang_htable_add("Remember", "Remember this choice for every later message");
    g_calls.clear();
    lang_set_created(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:again", "b:again", "c:again"}));
    EXPECT_EQ(std::string(b.box->Caption().c_str()),
              "Remember this choice for every later message");
    EXPECT_GT(b.edit->Left(), english_left); // the edit moved right of the longer caption
    EXPECT_EQ(b.edit->Left(), b.box->Left() + b.box->Width() + 5);
    // A second change translates everything again and changes nothing.
    int left = b.edit->Left();
    lang_changed();
    EXPECT_EQ(g_calls.size(), 6u);
    EXPECT_EQ(b.edit->Left(), left);
    // A window made after the change shows the new language from its constructor.
    TSampleForm late("late");
    EXPECT_EQ(late.edit->Left(), left);
}

TEST_F(LangForms, HookTakesTheRegistrysPlace) {
    TSampleForm a("a");
    Register(&a, "A");
    g_calls.clear();
    LangSetOnChanged(&Hook);
    lang_set_created(1);
    EXPECT_EQ(g_hook_calls, 1);
    lang_changed();
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(LangForms, DestroyedAndEmptyEntriesArePassedOver) {
    TSampleForm* gone = new TSampleForm("gone");
    TSampleForm kept("kept");
    Register(gone, "Gone");
    LangFormCreated(nullptr, TDoLangEvent(), "Nothing");
    LangFormCreated(&kept, TDoLangEvent(), "NoDoLang");
    Register(&kept, "Kept");
    delete gone;
    EXPECT_EQ(LangFormAt(0).form, nullptr);
    g_calls.clear();
    lang_set_created(3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"kept:again"}));
    EXPECT_EQ(LangFormCount(), 4);
    EXPECT_EQ(std::string(LangFormAt(3).name.c_str()), "Kept");
}

TEST_F(LangForms, PhraseGeneratorRunChangesNoText) {
    // The switch is off for the rest of such a run, so this test runs in its own process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lang_translation_switch_off();
            lang_htable_add("Remember", "Anders");
            TSampleForm a("a");
            Register(&a, "A");
            lang_set_created(2);
            std::exit(a.box->Caption().IsEmpty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
