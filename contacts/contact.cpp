// The contact record and the program-wide contact list (see contact.h).
#include "contacts/contact.h"

#include "contacts/addressbook.h"
#include "foundation/addresses.h"
#include "foundation/predicates.h"

#include <cstdlib>

// Holds each contact as a nickname plus text pairs and searches the one shared list by a linear
// scan. Flags and colours stay texts and are converted on each read. ContactAdd and
// ContactFindUser split an address text first and then go through ContactFind, so both agree on
// which addresses are the same.
AList<Contact> Contacts;

void Contact::Clear() {
    pairs.Clear();
    nickname = "";
}

AnsiString Contact::PairGet(AnsiString key) const {
    return pairs.Get(key);
}

void Contact::PairSet(AnsiString key, AnsiString value) {
    pairs.Set(key, value);
}

void Contact::SetFlag(AnsiString key, bool value) {
    // False stores an empty value, which equality and ToText treat like a missing key.
    PairSet(key, value ? "1" : "");
}

bool Contact::GetFlag(AnsiString key) const {
    return PairGet(key) == "1";
}

AnsiString Contact::ToText() const {
    AnsiString text = nickname + "-";
    APairs walk = pairs;
    APair pair;
    for (bool more = walk.PairStart(pair); more; more = walk.PairNext(pair))
        if (!pair.value.IsEmpty()) text += pair.name + "=" + pair.value;
    return text;
}

bool Contact::operator==(const Contact& other) const {
    return nickname == other.nickname && pairs == other.pairs;
}

Contact* ContactFind(AnsiString address) {
    // The first match wins, so a later duplicate is never returned. An empty address matches the
    // first contact without an "email".
    for (int i = 0; i < Contacts.Count(); ++i)
        if (LibEqNc(Contacts.Item(i).GetEmail(), address)) return &Contacts.Item(i);
    return nullptr;
}

Contact* ContactFindUser(AnsiString text) {
    AnsiString address, name;
    LibSplitOneEmail(text, address, name);
    return ContactFind(address);
}

int ContactColor(AnsiString address) {
    const Contact* contact = ContactFind(address);
    if (!contact) return 0;
    // strtol gives 0 for "blue" and stops at the first non-digit, so "12x" gives 12.
    return int(std::strtol(contact->PairGet("u_color").c_str(), nullptr, 10));
}

Contact* IntToContact(int index) {
    if (index < 0 || index >= Contacts.Count()) return nullptr;
    return &Contacts.Item(index);
}

void ContactAdd(AnsiString text) {
    AnsiString address, name;
    LibSplitOneEmail(text, address, name);
    if (ContactFind(address)) return;
    Contact contact;
    // Blanked so that DisplayText gives "<a@b>", not "a@b <a@b>".
    if (name == address) name = "";
    contact.SetFullName(name);
    contact.SetEmail(address);
    Contacts.Add(contact);
    ContactsSave();
}

void ContactsFree() {
    Contacts.SetCount(0);
}
