// The neighbouring message of a message in the full list (listsort.h: every message not in a
// Trash folder, newest first), as the previous and next buttons of the message window and the
// message button panels ask for it: the entry just before or after it, or the nearest one with
// the same other party (the first recipient of one's own message, else the sender), or the
// nearest unread one, or both.
//
// Every selection in the list and every message window asks eight times, so the answer costs
// a few steps: at the first question after the full list was sorted, the list's order is
// worked out once (in one pass, keyed by the other party's address hash) into each message's
// place in it and, for each place, the next and the previous place of the same other party
// and of an unread message; a question then starts at the message's place and steps along
// the order, along its other party's places (comparing the addresses, letter case ignored)
// or along the unread places (while no message turned unread since: then along the order).
// Unread only, a neighbour more than 1,001 places away is not looked for, else one more than
// 100,001 places (or same-party places) away.
//
// An entry whose message is gone (its account was put away) or was deleted since the list
// was filled is stepped over: a button never leads to a message that is no longer there.
//
// User-interface thread only.
#pragma once

// The id of the neighbour of the message id, -1 when there is none or the message is not in
// the full list (or deleted since). backwards: towards the start of the order (newer messages).
int MessageListNextMessage(int id, bool same_user, bool backwards, bool unread_only);

