// The address book in memory: one Contact per person, a nickname and an open set of
// name/value pairs, and the program-wide list Contacts in file order.
//
// Keys with a fixed meaning: "full_name", "email" (the identity: lookups compare it ignoring
// letter case), "u_color" (decimal colour value, 0 or absent: the default colour) and five
// calendar rights. A flag is "1" when true and the empty text when false, and reads true only
// when its value is exactly "1". Three rights are stored negated so that a contact without
// rights keys lets the user view, edit and show the contact's calendar:
// "can_not_view_their_calendar", "can_not_edit_their_calendar" and
// "calendar_not_show_their_shared_events" (the last has no setter: it arrives only in a file).
//
// An index into Contacts, and a pointer to one of its elements, is valid only until the list
// next changes (a reload renumbers it). User-interface thread only.
#pragma once

#include "foundation/pairs.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

class Contact {
  public:
    // An empty contact. Provided, so that a slot the book makes (AList's value-initialised
    // slots) is only constructed, not first cleared byte by byte: every member makes itself
    // empty.
    Contact() {}

    AnsiString nickname;
    APairs pairs;

    // Empties the pair set and the nickname.
    void Clear();

    // The value of the key, empty when it is missing.
    AnsiString PairGet(AnsiString key) const;
    // Sets or replaces the pair.
    void PairSet(AnsiString key, AnsiString value);
    // Stores "1" or the empty text.
    void SetFlag(AnsiString key, bool value);
    // True when the value is exactly "1".
    bool GetFlag(AnsiString key) const;
    // For the log: the nickname, "-", then name=value of every valued pair, no separator.
    AnsiString ToText() const;

    AnsiString GetEmail() const { return PairGet("email"); }
    void SetEmail(AnsiString value) { PairSet("email", value); }
    AnsiString GetFullName() const { return PairGet("full_name"); }
    void SetFullName(AnsiString value) { PairSet("full_name", value); }
    bool GetCanViewMyCalendar() const { return GetFlag("can_view_my_calendar"); }
    void SetCanViewMyCalendar(bool value) { SetFlag("can_view_my_calendar", value); }
    bool GetCanEditMyCalendar() const { return GetFlag("can_edit_my_calendar"); }
    void SetCanEditMyCalendar(bool value) { SetFlag("can_edit_my_calendar", value); }
    bool GetCanViewTheirCalendar() const { return !GetFlag("can_not_view_their_calendar"); }
    void SetCanViewTheirCalendar(bool value) { SetFlag("can_not_view_their_calendar", !value); }
    bool GetCanEditTheirCalendar() const { return !GetFlag("can_not_edit_their_calendar"); }
    void SetCanEditTheirCalendar(bool value) { SetFlag("can_not_edit_their_calendar", !value); }
    bool GetShowTheirCalendar() const { return !GetFlag("calendar_not_show_their_shared_events"); }

    // Display texts (contacts/display.cpp). The name shown is the "full_name", else the
    // nickname. DisplayText: name " <" address ">", or "<" address ">" without a name.
    // DisplayTextWithEmail: the same, but the bare address without a name. DisplayTextNoEmail:
    // the name, else the address. EmailEncode: the mail header form (LibEmailEncode).
    AnsiString DisplayText() const;
    AnsiString DisplayTextWithEmail() const;
    AnsiString DisplayTextNoEmail() const;
    AnsiString EmailEncode() const;

    // Same nickname (exact bytes) and equal pair sets.
    bool operator==(const Contact& other) const;
    bool operator!=(const Contact& other) const { return !(*this == other); }
};

// The address book, in file order.
extern AList<Contact> Contacts;

// The first contact whose "email" equals the address ignoring case; null when none.
Contact* ContactFind(AnsiString address);
// ContactFind of the address part of an address text ("Name <a@b>" or a bare address).
Contact* ContactFindUser(AnsiString text);
// The found contact's "u_color" as a number (0 for a text that is not one); 0 when none.
int ContactColor(AnsiString address);
// The contact at that index; null when the index is negative or not below the count.
Contact* IntToContact(int index);
// Adds the address of an address text as a new contact (empty nickname, "full_name" the
// display name unless it is the address itself) and saves the address book; nothing when a
// contact already has the address (ignoring case).
void ContactAdd(AnsiString text);
// Empties the address book in memory.
void ContactsFree();
