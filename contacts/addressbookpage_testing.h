// For the tests of the address book page and of the imports that fill it: a preference store
// in a folder of its own (the user's address "me@home.example"), an empty address book, and a
// form with two tabs, the second holding the page, as the preferences window places it.
#pragma once

#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "platform/vcl/application.h"
#include "platform/vcl/listview.h"
#include "prefs/store/preferences.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// A row of the page's list as it is shown: nickname, address, full name, the two empty
// check-box cells and the contact's index in the copy, joined by "|".
inline std::string PageRowText(TListItem* row) {
    std::string text = row->Caption().c_str();
    for (int i = 0; i < row->SubItems()->Count(); i++)
        text += std::string("|") + row->SubItems()->Get(i).c_str();
    return text + "|" + std::to_string(reinterpret_cast<intptr_t>(row->Data()));
}

class AddressBookPageHost {
  public:
    explicit AddressBookPageHost(const std::string& name) {
        const char* tmp = std::getenv("TMPDIR");
        root = std::filesystem::path(tmp ? tmp : "/tmp") / ("abpage_" + name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "user");
        prefs = std::make_unique<TPreferences>(
            PrefsFolders{AnsiString((root / "user").string() + "/"), AnsiString()});
        prefs->PrefsCreate();
        prefs->upload_email = "me@home.example";
        prefs->SetOldValues();
        old_prefs = Preferences;
        Preferences = prefs.get();
        Contacts.SetCount(0);
        form = new TIForm(nullptr);
        form->SetBounds(0, 0, 560, 420);
        tabs = new IPageControl(form);
        tabs->SetParent(form);
        tabs->SetAlign(alClient);
        other = new ITabSheet(form);
        other->SetPageControl(tabs);
        other->SetCaption("Other");
        tab = new ITabSheet(form);
        tab->SetPageControl(tabs);
        tab->SetCaption("Address Book");
        page = std::make_unique<TAddressBookPage>(form, tab);
    }
    ~AddressBookPageHost() {
        page.reset();
        delete form;
        Contacts.SetCount(0);
        Preferences = old_prefs;
        prefs.reset();
        std::filesystem::remove_all(root);
    }
    // Shows the form on the page's tab and fills the page from Contacts.
    void Show() {
        form->Show();
        tabs->SetActivePage(tab);
        page->Fill("");
        Application->ProcessMessages();
    }

    std::filesystem::path root;
    std::unique_ptr<TPreferences> prefs;
    TPreferences* old_prefs = nullptr;
    TIForm* form = nullptr;
    IPageControl* tabs = nullptr;
    ITabSheet* other = nullptr;
    ITabSheet* tab = nullptr;
    std::unique_ptr<TAddressBookPage> page;
};
