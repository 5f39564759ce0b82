// The registry of translated windows (see langforms.h).
#include "lang/langforms.h"

#include <vector>

#include "lang/lang.h"
#include "platform/vcl/forms.h"

namespace {

// Watches the registered forms so that a destroyed one leaves no pointer behind.
class FormWatcher : public TComponent {
  public:
    FormWatcher() : TComponent(nullptr) {}
    std::vector<LangForm> forms;

  protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != opRemove) return;
        // A window can be registered more than once, so the search goes on after a match. Entries
        // are emptied and not erased, which keeps the indices of a running lang_changed walk
        // valid.
        for (LangForm& entry : forms)
            if (entry.form == component) {
                entry.form = nullptr;
                entry.DoLang = nullptr;
            }
    }
};

FormWatcher& Watcher() {
    static FormWatcher* watcher = new FormWatcher(); // lives until the program ends
    return *watcher;
}

int g_created = 0;
void (*g_hook)() = nullptr;

} // namespace

void LangFormCreated(TCustomForm* form, TDoLangEvent do_lang, const AnsiString& name) {
    // A null form is stored all the same, without a watch. For a real one, this request is what
    // brings its destruction to Notification.
    if (form) form->FreeNotification(&Watcher());
    Watcher().forms.push_back(LangForm{form, do_lang, name});
}

int LangFormCount() {
    return static_cast<int>(Watcher().forms.size());
}

LangForm LangFormAt(int index) {
    // An index out of range throws std::out_of_range; a negative one turns into a huge size_t and
    // throws too.
    return Watcher().forms.at(static_cast<size_t>(index));
}

void lang_set_created(int value) {
    g_created = value;
    lang_changed();
}

void LangSetOnChanged(void (*hook)()) {
    g_hook = hook;
}

void lang_changed() {
    if (g_created == 0) return;
    if (g_hook) {
        g_hook();
        return;
    }
    // By index: a DoLang may register further windows.
    for (size_t i = 0; i < Watcher().forms.size(); i++) {
        // This is a copy, because a DoLang that registers a window can make the vector move its
        // entries while the call still runs.
        LangForm entry = Watcher().forms[i];
        if (entry.form && entry.DoLang) entry.DoLang(false);
    }
}

bool lang_do_change() {
    return lang_translation_switch();
}

void LangFormsReset() {
    // The watch ends before the entries that name the forms are dropped.
    for (LangForm& entry : Watcher().forms)
        if (entry.form) entry.form->RemoveFreeNotification(&Watcher());
    Watcher().forms.clear();
    g_created = 0;
    g_hook = nullptr;
}
