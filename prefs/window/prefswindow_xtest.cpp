// The preferences window on a real X server: what its title and pages draw. With
// QM_SCREENSHOT_DIR set, the grabs are kept there as "preferences-calendar.png" and
// "preferences-system.png" (docs/screenshots/ holds them).
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"

#include "controls/icheckbox.h"
#include "controls/ipanel.h"
#include "appearance/theme_testing.h"
#include "controls/textfit_testing.h"
#include "controls/zrichedit.h"
#include "lang/confirm_testing.h"
#include "lang/guiconfirm.h"
#include "lang/layout.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "lang/lang.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Dark(TColor c) {
    int v = static_cast<int>(c);
    return (v & 0xFF) < 90 && ((v >> 8) & 0xFF) < 90 && ((v >> 16) & 0xFF) < 90;
}

// The dark (text) pixels of a rectangle of the grab, as a string of 0 and 1.
std::string DarkMap(TBitmap* grab, const TRect& r) {
    std::string map;
    for (int y = r.Top; y < r.Bottom; y++)
        for (int x = r.Left; x < r.Right; x++)
            map += Dark(grab->Canvas()->Pixel(x, y)) ? '1' : '0';
    return map;
}

TEST(PrefsWindowX, TitleAndPageDrawTheChosenPage) {
    fs::path root = fs::temp_directory_path() / "prefswin_xtest";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.SetOldValues();
    TPreferencesWindow w(&store);
    w.Show();
    std::string titles[2], pages[2];
    const char* shots[2] = {"preferences-calendar", "preferences-system"};
    int index[2] = {2, 5};
    for (int i = 0; i < 2; i++) {
        w.MainTab()->SetActivePageIndex(index[i]);
        w.TreeTab()->TreeTabChange();
        for (int k = 0; k < 20; k++)
            Application->ProcessMessages();
        TPoint form = w.ClientOrigin();
        TPoint title = w.PrefPanel()->ClientOrigin();
        TRect title_rect{title.x - form.x + 4, title.y - form.y + 3,
                         title.x - form.x + w.PrefPanel()->Width() - 4, title.y - form.y + 22};
        TRect page_rect{title.x - form.x + 4, title.y - form.y + 30, title.x - form.x + 300,
                        title.y - form.y + 100};
        std::unique_ptr<TBitmap> grab(w.GetFormImage());
        ASSERT_TRUE(grab);
        if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
            grab->SaveToFile((std::string(dir) + "/" + shots[i] + ".png").c_str());
        titles[i] = DarkMap(grab.get(), title_rect);
        pages[i] = DarkMap(grab.get(), page_rect);
        // The title and the page's controls are drawn in dark text.
        EXPECT_NE(titles[i].find('1'), std::string::npos) << shots[i];
        EXPECT_NE(pages[i].find('1'), std::string::npos) << shots[i];
    }
    // Each page draws its own caption in the title and its own controls.
    EXPECT_NE(titles[0], titles[1]);
    EXPECT_NE(pages[0], pages[1]);
    w.Hide();
    fs::remove_all(root);
}

} // namespace

namespace {

// The left and right edge (exclusive) of the dark pixels in a rectangle of the grab; (0, 0)
// when there are none.
std::pair<int, int> DarkExtent(TBitmap* grab, const TRect& r) {
    int left = r.Right, right = r.Left;
    for (int y = r.Top; y < r.Bottom; y++)
        for (int x = r.Left; x < r.Right; x++)
            if (Dark(grab->Canvas()->Pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    return left < right ? std::make_pair(left, right) : std::make_pair(0, 0);
}

// The rectangle of a control within the form's client area.
TRect InForm(TIForm& form, TControl* control) {
    TPoint origin = form.ClientOrigin();
    TPoint at = control->ClientOrigin();
    return TRect{at.x - origin.x, at.y - origin.y, at.x - origin.x + control->Width(),
                 at.y - origin.y + control->Height()};
}

void Settle() {
    for (int k = 0; k < 20; k++)
        Application->ProcessMessages();
}

// The title strip draws the active page's caption, in English and after a translation file is
// read: its dark pixels span the caption's measured width (with a little room for the
// letters' side bearings). A check box draws its caption after its box, as wide as measured.
TEST(PrefsWindowX, TitleAndCaptionsDrawTheirTextInTheCurrentLanguage) {
    fs::path root = fs::temp_directory_path() / "prefswin_xtest_lang";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    std::ofstream(root / "program" / "lang_x.dat", std::ios::binary)
        << "Features - Calendar\n\tDeutsch: Funktionen - Kalender und Termine\n"
           "Store calendar on email server to allow you to access it from any location\n"
           "\tDeutsch: Kalender auf dem Server speichern\n";
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.SetOldValues();
    TPreferencesWindow w(&store);
    w.Show();
    auto* box = dynamic_cast<TCheckBox*>(w.FindComponent("Cstore_calendar_on_server"));
    ASSERT_TRUE(box);
    int widths[2] = {0, 0};
    for (bool german : {false, true}) {
        lang_load_quillpost_format("");
        if (german)
            lang_load_quillpost_format_do((root / "program" / "lang_x.dat").c_str(), "Deutsch");
        w.DoLang(false);
        w.MainTab()->SetActivePageIndex(2);
        w.TreeTab()->TreeTabChange();
        Settle();
        std::unique_ptr<TBitmap> grab(w.GetFormImage());
        ASSERT_TRUE(grab);
        // The title strip, inside its bevel.
        TRect title = InForm(w, w.PrefPanel());
        title = TRect{title.Left + 3, title.Top + 3, title.Right - 3, title.Bottom - 3};
        auto [left, right] = DarkExtent(grab.get(), title);
        const AnsiString caption = w.PrefPanel()->Caption();
        const int measured = TextWidth(w.PrefPanel(), w.PrefPanel()->Font(), caption);
        EXPECT_NEAR(right - left, measured, 4) << caption.c_str();
        widths[german] = right - left;
        // The check box: its caption's pixels start after the box and are as wide as measured.
        TRect row = InForm(w, box);
        auto [box_left, box_right] =
            DarkExtent(grab.get(), TRect{row.Left + 18, row.Top, row.Right, row.Bottom});
        EXPECT_NEAR(box_right - box_left, TextWidth(box, box->Font(), box->Caption()), 4)
            << box->Caption().c_str();
        EXPECT_EQ(std::string(box->Caption().c_str()),
                  german ? "Kalender auf dem Server speichern"
                         : "Store calendar on email server to allow you to access it from any "
                           "location");
    }
    // The German title is longer than the English one.
    EXPECT_GT(widths[1], widths[0] + 40);
    lang_free();
    w.Hide();
    fs::remove_all(root);
}

} // namespace

namespace {

// The flash's red (0x0000FF) or green (0x008000), as drawn.
bool FlashColour(TColor c) {
    int v = static_cast<int>(c);
    int r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    return (r > 200 && g < 60 && b < 60) || (r < 60 && g > 100 && g < 160 && b < 60);
}

int FlashPixels(TBitmap* grab, const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; y++)
        for (int x = r.Left; x < r.Right; x++)
            n += FlashColour(grab->Canvas()->Pixel(x, y));
    return n;
}

// A found edit is drawn red or green on the screen during its flash (its timer may already
// have turned it), and in its own colour after it.
TEST(PrefsWindowX, AFoundEditIsDrawnInTheFlashColoursWhileItFlashes) {
    fs::path root = fs::temp_directory_path() / "prefswin_xtest_flash";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.sound_filename = "Gong_Cuckoo.wav";
    store.SetOldValues();
    TPreferencesWindow w(&store);
    w.Show();
    auto* file = dynamic_cast<TControl*>(w.FindComponent("Csound_filename"));
    ASSERT_TRUE(file);
    w.PrefSearch()->SetText("cuckoo");
    char enter = 13;
    w.PrefSearch()->OnKeyPress(w.PrefSearch(), enter);
    ASSERT_EQ(w.TreeTab()->Flashing(), file);
    int red[2];
    for (int i = 0; i < 2; i++) {
        Settle();
        std::unique_ptr<TBitmap> grab(w.GetFormImage());
        ASSERT_TRUE(grab);
        red[i] = FlashPixels(grab.get(), InForm(w, file));
        // The rest of the flash, stepped here rather than waited for.
        for (int k = 0; k < 4; k++)
            w.TreeTab()->FlashStep();
    }
    EXPECT_GT(red[0], file->Width() * file->Height() / 3);
    EXPECT_EQ(red[1], 0);
    w.Hide();
    fs::remove_all(root);
}

} // namespace

namespace {

struct CaptionCheck {
    TWinControl* page;
    TControl* control;
    TRect rect;     // the control, in the form's client area
    int text_left;  // where its caption's text starts
    int text_right; // where its caption's text ends, as measured
};

// The shown controls under the parent that draw a one-line caption of their own.
void CollectCaptions(TIForm& form, TWinControl* page, TWinControl* parent,
                     std::vector<CaptionCheck>& out) {
    for (int i = 0; i < parent->ControlCount(); i++) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        TRect r = InForm(form, c);
        if (dynamic_cast<TButton*>(c)) {
            out.push_back({page, c, r, r.Left, r.Right});
        } else if (auto* label = dynamic_cast<TLabel*>(c)) {
            if (!label->WordWrap() && !label->Caption().IsEmpty())
                out.push_back({page, c, r, r.Left, r.Left + LabelWidth(label) - 5});
        } else if (dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c)) {
            if (!c->Caption().IsEmpty())
                out.push_back({page, c, r, r.Left + 18, r.Left + ControlCaptionWidth(c)});
        }
        if (auto* inner = dynamic_cast<TWinControl*>(c)) CollectCaptions(form, page, inner, out);
    }
}

// Every shown caption of every page in the tree, with the window at the size it first opens
// with: the caption's measured text ends inside its page and before the next control of its
// row (an edit set into the caption's own blank slot aside), and on the screen the caption is
// drawn whole (its dark pixels as wide as measured) with nothing dark in the page's last
// pixels beside it.
TEST(PrefsWindowX, EveryCaptionOfEveryPageIsWhollyShownAtTheFirstSize) {
    fs::path root = fs::temp_directory_path() / "prefswin_xtest_fit";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.SetOldValues();
    // A longer caption than any English one, read after the window was made and before it is
    // first shown (as when the program's fonts or language change meanwhile).
    std::ofstream(root / "program" / "lang_fit.dat", std::ios::binary)
        << "Confirm deleting single files\n\tDeutsch: Vor dem Entfernen einer einzelnen Datei "
           "aus der Dateifreigabe jedes Mal nachfragen, ob sie wirklich gehen soll\n";
    int english_width = 0;
    for (bool translated_later : {false, true}) {
        SCOPED_TRACE(translated_later ? "translated after the window was made" : "in English");
        TPreferencesWindow w(&store);
        if (translated_later)
            lang_load_quillpost_format_do((root / "program" / "lang_fit.dat").c_str(), "Deutsch");
        w.Show();
        Settle();
        EXPECT_GE(w.ClientWidth(), 623);
        if (translated_later)
            EXPECT_GT(w.Width(), english_width + 40);
        else
            english_width = w.Width();
        EXPECT_LE(w.Width(), Screen->WorkAreaRect().Width());
        int pages = 0, captions = 0;
        for (int p = 0; p < w.MainTab()->PageCount(); p++) {
            TTabSheet* page = w.MainTab()->Pages(p);
            if (!page->TabVisible()) continue;
            pages++;
            w.MainTab()->SetActivePageIndex(p);
            w.TreeTab()->TreeTabChange();
            Settle();
            std::unique_ptr<TBitmap> grab(w.GetFormImage());
            ASSERT_TRUE(grab);
            const TRect edge = InForm(w, page);
            std::vector<CaptionCheck> checks;
            CollectCaptions(w, page, page, checks);
            for (const CaptionCheck& k : checks) {
                captions++;
                const std::string what = std::string(page->Name.c_str()) + "/" +
                                         k.control->Name.c_str() + " \"" +
                                         k.control->Caption().c_str() + "\"";
                EXPECT_LE(k.text_right, edge.Right - 2) << what << " runs past the page edge";
                // The next control of the row starts after the caption.
                TWinControl* parent = k.control->Parent();
                for (int i = 0; i < parent->ControlCount(); i++) {
                    TControl* next = parent->Controls(i);
                    if (next == k.control || !next->Visible()) continue;
                    const TRect n = InForm(w, next);
                    if (n.Top >= k.rect.Bottom || n.Bottom <= k.rect.Top) continue;
                    if (n.Left <= k.rect.Left) continue;
                    const bool in_slot =
                        (dynamic_cast<TCustomEdit*>(next) || dynamic_cast<TUpDown*>(next)) &&
                        n.Right <= k.text_right;
                    if (in_slot) continue;
                    EXPECT_LE(k.text_right, n.Left) << what << " runs under " << next->Name.c_str();
                }
                if (!k.control->Enabled()) continue; // drawn grey
                const int top = std::max(k.rect.Top, edge.Top);
                const int bottom = std::min(k.rect.Bottom, edge.Bottom);
                if (dynamic_cast<TButton*>(k.control)) {
                    // The button's caption is drawn inside it, clear of its sides (a caption wider
                    // than its button is cut at both sides), and about as wide as measured.
                    const int right = std::min(k.rect.Right, edge.Right);
                    auto [l, r] = DarkExtent(
                        grab.get(), TRect{k.rect.Left + 2, top + 3, right - 2, bottom - 3});
                    auto* b = static_cast<TButton*>(k.control);
                    EXPECT_GE(r - l, TextWidth(b, b->Font(), b->Caption()) - 8) << what;
                    EXPECT_GE(l, k.rect.Left + 4) << what << " is drawn cut";
                    EXPECT_LE(r, right - 4) << what << " is drawn cut";
                    continue;
                }
                auto [l, r] =
                    DarkExtent(grab.get(),
                               TRect{k.text_left, top, std::min(k.rect.Right, edge.Right), bottom});
                EXPECT_GE(r - l, k.text_right - k.text_left - 6) << what << " is drawn cut";
                EXPECT_EQ(DarkExtent(grab.get(), TRect{edge.Right - 3, top, edge.Right, bottom}),
                          std::make_pair(0, 0))
                    << what << " is drawn up to the page edge";
            }
        }
        EXPECT_EQ(pages, 11);
        EXPECT_GT(captions, 40);
        w.Hide();
        lang_free();
        lang_load_quillpost_format("");
    }
    fs::remove_all(root);
}

} // namespace

namespace {

// Every text of every page, as a person reads it: whole and readable (the shared text-fit
// check), at the window's first size, with the run-time texts set: the user's address of a
// long domain, which the calendar page names in a caption; in the default scheme and (the
// second test) in a dark one.
void EveryPageWholeAndReadable(bool dark) {
    std::unique_ptr<themetest::DarkScheme> scheme;
    if (dark) scheme = std::make_unique<themetest::DarkScheme>("prefswin-textfit");
    fs::path root = fs::temp_directory_path() / "prefswin_xtest_textfit";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.upload_email = "someone@mail.long-company-domain.co.uk";
    store.calendar_share_with_all_local_users_available = true;
    store.SetOldValues();
    TPreferencesWindow w(&store);
    w.Show();
    Settle();
    int pages = 0;
    for (int p = 0; p < w.MainTab()->PageCount(); p++) {
        TTabSheet* page = w.MainTab()->Pages(p);
        if (!page->TabVisible()) continue;
        pages++;
        w.MainTab()->SetActivePageIndex(p);
        w.TreeTab()->TreeTabChange();
        Settle();
        EXPECT_EQ("", text_fit_testing::TextFitFaults(&w))
            << page->Name.c_str() << (dark ? " (dark)" : "");
    }
    EXPECT_EQ(pages, 11);
    w.Hide();
    fs::remove_all(root);
}

TEST(PrefsWindowX, EveryTextOfEveryPageIsWholeAndReadableWithALongDomain) {
    EveryPageWholeAndReadable(false);
}

TEST(PrefsWindowX, EveryTextOfEveryPageIsWholeAndReadableInADarkScheme) {
    EveryPageWholeAndReadable(true);
}

// The question at closing with unsaved changes, as a person reads it: every line whole, the
// changed preference named as its page names it.
TEST(PrefsWindowX, TheUnsavedChangesQuestionIsWholeAndNamesThePreferenceAsThePageDoes) {
    fs::path root = fs::temp_directory_path() / "prefswin_xtest_unsaved";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.play_sound = false;
    store.SetOldValues();
    ConfirmCreationCheck();
    {
        TPreferencesWindow w(&store);
        w.Show();
        Settle();
        auto* sound = dynamic_cast<TCheckBox*>(w.FindComponent("Cplay_sound"));
        ASSERT_NE(sound, nullptr);
        sound->SetChecked(true);
        std::string faults = "not asked", asked;
        qm::lang::test::ModalSteps steps({[&] {
                                             faults = text_fit_testing::TextFitFaults(Confirm);
                                             asked = Confirm->message->Text().c_str();
                                             Confirm->ThirdButton->Click();
                                         }},
                                         [] { return Confirm && Confirm->Visible(); });
        w.Close();
        EXPECT_EQ("", faults);
        EXPECT_NE(asked.find("(Play Sound)"), std::string::npos) << asked;
        EXPECT_EQ(asked.find("play_sound"), std::string::npos) << asked;
        EXPECT_FALSE(w.Visible()) << "discarded and closed";
    }
    ConfirmFree();
    fs::remove_all(root);
}

} // namespace
