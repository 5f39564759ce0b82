// The import and export wizard offscreen, read from what it draws: the action list, the file
// stage of an import and of an export and when Next may run, the result stage, going back,
// closing, and the action the address book page opens it with.
#include "contacts/importwizard.h"

#include "appearance/fixform.h"
#include "contacts/addressbookpage_testing.h"
#include "controls/drawntext_testing.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "runtime/scheduler.h"
#include "shell/startmodules.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Drives a TImportOrExport by calling its event handlers directly, then checks its public fields
// and the text found in a bitmap of the form. SetUp makes and shows a wizard for each test, and
// TearDown deletes it unless the test has set wizard_ to null. Choose stands in for a click in the
// action list, and Shows looks for text inside one control's part of the picture. Two tests go
// through ImportOrExport instead and find the opened wizard in the window list. The host supplies
// the preferences, the temporary folder and the address book page that the actions work on.
class Wizard : public testing::Test {
  protected:
    // The static is initialised once, on the first test, and its form is never deleted. Messages
    // are pumped after Show so that the window has settled before the test reads it.
    void SetUp() override {
        // The first form that takes the appearance's fonts lends its font to every later one:
        // it lives for the whole run, as the program's base form does.
        static TIForm* first = [] {
            auto* form = new TIForm(nullptr);
            GuiAppearanceFixForm(form);
            return form;
        }();
        (void)first;
        wizard_ = new TImportOrExport(nullptr);
        wizard_->Show();
        Application->ProcessMessages();
    }
    // A null wizard_ means the test let the wizard close itself; deleting it here too would free
    // it twice.
    void TearDown() override {
        if (wizard_) {
            wizard_->Hide();
            delete wizard_;
        }
        DeleteSoonDo();
    }
    // Pending messages are handled first so that the picture reflects the last change. Each call
    // makes a new bitmap, which the caller owns.
    std::unique_ptr<TBitmap> Grab() {
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(wizard_->GetFormImage());
    }
    // Controls sit inside panels with origins of their own, so the position goes through screen
    // coordinates to reach the form's. A control of 200 by 20 whose corner lands at (10, 40) gives
    // (10, 40, 210, 60).
    TRect Area(TControl* control) {
        const TPoint at = wizard_->ScreenToClient(control->ClientToScreen(TPoint(0, 0)));
        return TRect(at.x, at.y, at.x + control->Width(), at.y + control->Height());
    }
    // Takes a new grab on each call, so a result never comes from an earlier stage. The search
    // uses the control's own font, since the text is matched as drawn.
    bool Shows(TControl* control, const AnsiString& text) {
        auto grab = Grab();
        return ShowsText(grab.get(), Area(control), text, control->Font());
    }
    // The click handler is called by hand after the index is set, so the wizard reacts as it would
    // to a user's click.
    void Choose(int index) {
        wizard_->Actions->SetItemIndex(index);
        wizard_->ActionsClick(nullptr);
    }
    // Built with the fixture, before SetUp makes the wizard, and destroyed after TearDown has
    // deleted it. The running test's name keeps the hosts of different tests apart.
    AddressBookPageHost host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
    TImportOrExport* wizard_ = nullptr;
};

TEST_F(Wizard, TheFirstStageListsTheFourActionsAndWaitsForAChoice) {
    EXPECT_EQ(0, wizard_->Stage);
    EXPECT_STREQ("Import or Export", wizard_->Caption().c_str());
    for (const char* name : {"Import calendar events", "Export calendar events",
                             "Import contacts / address book", "Export contacts / address book"})
        EXPECT_TRUE(Shows(wizard_->Actions, name)) << name;
    EXPECT_TRUE(Shows(wizard_->ResultLabel, "This window lets you import data"));
    EXPECT_FALSE(wizard_->ChooseFilePanel->Visible());
    EXPECT_FALSE(wizard_->NextButton->Enabled()) << "nothing chosen";
    EXPECT_FALSE(wizard_->BackButton->Enabled());
    // The handler takes the key by reference and sets it to 0 to swallow it, so the variable is
    // checked after the call as well as the stage.
    char enter = '\r';
    wizard_->ActionsKeyPress(nullptr, enter);
    EXPECT_EQ(0, wizard_->Stage) << "Enter cannot run what Next does not allow";
    EXPECT_EQ(0, enter) << "Enter is swallowed";
    Choose(2);
    EXPECT_TRUE(wizard_->NextButton->Enabled());
    EXPECT_TRUE(wizard_->ImportSelected);
}

TEST_F(Wizard, AnImportNeedsAnExistingFileAndAnExportAnyName) {
    // Only the export name is remembered. The import half of the test therefore starts with an
    // empty field and the export half with this path, which is never created on disk.
    host_.prefs->last_export_contacts_file_name = (host_.root / "out.csv").c_str();
    Choose(2);
    wizard_->NextButtonClick(nullptr);
    EXPECT_EQ(1, wizard_->Stage);
    EXPECT_STREQ("Import contacts / address book", wizard_->Caption().c_str());
    EXPECT_TRUE(wizard_->ChooseFilePanel->Visible());
    EXPECT_FALSE(wizard_->Actions->Visible());
    EXPECT_TRUE(Shows(wizard_->ChooseFilePanel, "File to import:"));
    EXPECT_TRUE(Shows(wizard_->ResultLabel, "Then select the file you saved below."))
        << "the whole help text shows";
    EXPECT_STREQ("Choose File...", wizard_->BrowserButton->Caption().c_str());
    EXPECT_STREQ("", wizard_->FileName->Text().c_str()) << "nothing remembered yet";
    // With no file name the focus goes to the browse button; further down, with a remembered name,
    // it goes to Next.
    EXPECT_EQ(wizard_->BrowserButton, wizard_->ActiveControl);
    EXPECT_FALSE(wizard_->NextButton->Enabled());
    wizard_->FileName->SetText((host_.root / "missing.csv").c_str());
    EXPECT_FALSE(wizard_->NextButton->Enabled()) << "a file that does not exist";
    // The temporary stream is closed at the end of this statement, so the file exists before
    // SetText makes the wizard check for it.
    std::ofstream(host_.root / "in.csv") << "Name\r\nZoe\r\n";
    wizard_->FileName->SetText((host_.root / "in.csv").c_str());
    EXPECT_TRUE(wizard_->NextButton->Enabled());
    EXPECT_TRUE(wizard_->BackButton->Enabled());

    // Going back empties the name, so the path typed for the import cannot carry over into the
    // export chosen next.
    wizard_->BackButtonClick(nullptr);
    EXPECT_EQ(0, wizard_->Stage);
    EXPECT_STREQ("", wizard_->FileName->Text().c_str());
    Choose(3);
    wizard_->NextButtonClick(nullptr);
    EXPECT_TRUE(Shows(wizard_->ChooseFilePanel, "File to export:"));
    EXPECT_STREQ((host_.root / "out.csv").c_str(), wizard_->FileName->Text().c_str())
        << "the remembered name";
    EXPECT_TRUE(wizard_->NextButton->Enabled()) << "an export may name a new file";
    EXPECT_EQ(wizard_->NextButton, wizard_->ActiveControl);
}

TEST_F(Wizard, TheResultStageShowsTheActionsTextAndItsOkCloses) {
    // The address book page is shown because the import adds to its ContactCopy. The wizard is
    // then shown and focused again, as the host's window came up after it.
    host_.Show();
    wizard_->Show();
    wizard_->SetFocus();
    Application->ProcessMessages();
    std::ofstream(host_.root / "in.csv") << "Name\r\nZoe\r\n";
    Choose(2);
    wizard_->NextButtonClick(nullptr);
    wizard_->FileName->SetText((host_.root / "in.csv").c_str());
    // Enter at the file stage follows the same path as an enabled Next: it runs the import and
    // moves to stage 2.
    char enter = '\r';
    wizard_->FileNameKeyPress(nullptr, enter);
    EXPECT_EQ(2, wizard_->Stage);
    EXPECT_TRUE(Shows(wizard_->ResultLabel, "Successfully imported 1 contact(s)"));
    // The first row of the file holds the column name, so the two rows give one contact, Zoe.
    EXPECT_EQ(1, host_.page->ContactCopy.Count());
    EXPECT_STREQ("OK", wizard_->NextButton->Caption().c_str());
    EXPECT_STREQ("OKButton", wizard_->NextButton->ImageName.c_str());
    EXPECT_FALSE(wizard_->CancelButton->Visible());
    EXPECT_EQ(wizard_->NextButton, wizard_->ActiveControl);

    // Leaving the result stage must undo what entering it changed: Cancel comes back and the
    // button reads Next again.
    wizard_->BackButtonClick(nullptr);
    EXPECT_EQ(1, wizard_->Stage);
    EXPECT_TRUE(wizard_->CancelButton->Visible());
    EXPECT_STREQ("Next", wizard_->NextButton->Caption().c_str());
    // The file name is still in place, so Next runs the import again at once. Zoe is already in
    // the address book, hence 0 of 1.
    wizard_->NextButtonClick(nullptr);
    EXPECT_TRUE(Shows(wizard_->ResultLabel, "Successfully imported 0 of 1")) << "run again";

    // Ownership passes to the closing wizard before OK is pressed, so TearDown leaves it alone.
    // Visible is read before DeleteSoonDo because the pointer must not be used after that.
    TImportOrExport* closing = wizard_;
    wizard_ = nullptr;
    closing->NextButtonClick(nullptr);
    EXPECT_FALSE(closing->Visible()) << "OK closes the window, which deletes itself";
    DeleteSoonDo();
}

TEST_F(Wizard, TheAddressBooksButtonChoosesByTheNumberOfContacts) {
    host_.Show();
    StartupModuleHooks().import_or_export = &ImportOrExport;
    // The two counts lie on either side of the limit: 10 contacts still suggest an import, 11 an
    // export.
    for (int count : {10, 11}) {
        // Emptied in each round, or the second would hold 21 contacts instead of 11.
        host_.page->ContactCopy.SetCount(0);
        for (int i = 0; i < count; i++)
            host_.page->ContactCopy.Add(Contact());
        host_.page->ImportExportButton->Click();
        // The caller deletes the returned list; the windows in it live on, so the wizard found can
        // be used afterwards.
        AList<TIForm*>* open = QuillmateGetWindows();
        TImportOrExport* opened = nullptr;
        for (int i = 0; i < open->Count(); i++)
            if (auto* w = dynamic_cast<TImportOrExport*>(open->Item(i))) opened = w;
        delete open;
        ASSERT_TRUE(opened) << count;
        EXPECT_EQ(0, opened->Stage) << count;
        EXPECT_STREQ(count > 10 ? "Export contacts / address book"
                                : "Import contacts / address book",
                     opened->Actions->Items()->Strings(opened->Actions->ItemIndex()).c_str())
            << count;
        // Closed within the round so that the next round's search finds the wizard opened by its
        // own click.
        QuillCloseWindow(opened);
    }
    // The hook is global and outlasts this test, so it is put back to null.
    StartupModuleHooks().import_or_export = nullptr;
    DeleteSoonDo();
}

TEST_F(Wizard, ANamedActionOpensTheFileStageAtOnce) {
    // Set before the call, because the file stage reads the remembered name as it opens.
    host_.prefs->last_import_calendar_file_name = "remembered.csv";
    ImportOrExport(0, true);
    AList<TIForm*>* open = QuillmateGetWindows();
    TImportOrExport* opened = nullptr;
    for (int i = 0; i < open->Count(); i++)
        if (auto* w = dynamic_cast<TImportOrExport*>(open->Item(i))) opened = w;
    delete open;
    ASSERT_TRUE(opened);
    EXPECT_EQ(1, opened->Stage);
    EXPECT_STREQ("Import calendar events", opened->Caption().c_str());
    EXPECT_STREQ("remembered.csv", opened->FileName->Text().c_str());
    QuillCloseWindow(opened);
    DeleteSoonDo();
}

TEST_F(Wizard, ALanguageChangeSetsTheIntroAndTheFileLabelBack) {
    // An export is chosen on purpose: its label reads "File to export:", so the change made by
    // DoLang can be seen.
    Choose(3);
    wizard_->NextButtonClick(nullptr);
    wizard_->DoLang(false);
    EXPECT_STREQ("File to import:", wizard_->ILabel2->Caption().c_str());
    EXPECT_TRUE(Shows(wizard_->ResultLabel, "Choose an action to perform:"));
}

} // namespace
