// The replies to the calendar commands: the listing, a fetched event, a save; and the question
// about events that the server no longer has (see calendarsync.h).
#include "sync/calendarsync.h"

#include "calendar/model/dayindex.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "contacts/addressbook.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "foundation/format.h"
#include "foundation/predicates.h"
#include "foundation/tokenize.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "sync/session.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Only this much of a listing line counts.
constexpr size_t kListLineLimit = 999;

// The events of the own calendar that a listing no longer named, with the change number each
// had then, waiting for the user's answer.
struct GoneQuestion {
    bool pending = false;
    std::vector<std::pair<EventID, int32_t>> events;
};
GoneQuestion question;

// The change value of each listing whose fetches are still queued: it is stored only once
// every fetch that listing asked for has been merged (or refused), so that a stop or a lost
// connection in between lists the calendar again next time instead of leaving events
// unfetched until the server changes again.
struct PendingChange {
    AnsiString owner;
    int value = 0;
};
std::vector<PendingChange> pending_changes;

// A fetched event whose text is at least this long is read, worked out and merged over
// several passes of the call-soon queue (FetchedEventJob), so that an event with tens of
// thousands of exception dates never holds the user-interface thread for long; a shorter one
// is merged at once, as it always was.
constexpr int kSlicedEventText = 64 * 1024;
// Exception dates worked out per pass.
constexpr int kDatesPerPass = 10000;

// A large fetched event on its way into the store: its text is read in one pass, its
// exception dates worked out kDatesPerPass at a time, then it is merged, the calendar written
// and the listing's change value stored in a pass each. Jobs run one after another in the
// order their replies came.
struct FetchedEventJob {
    EventID fetched;
    AnsiString text;
    CalendarEvent event;
    bool read = false;
    int next_date = -1; // the next exception date to work out; -1 before the first part
    bool merged = false;
    bool written = false;
};
std::vector<std::unique_ptr<FetchedEventJob>> fetched_jobs;
// While the last job's event is merged: it no longer counts as a waiting fetch.
bool merging_last = false;

bool OwnerEqual(const AnsiString& a, const AnsiString& b) {
    return LibEqNc(a, b);
}

// The store index of the event with the number whose owner equals the owner ignoring case;
// -1 when none.
int FindIndexAnyCase(int32_t number, const AnsiString& owner) {
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        const EventID& id = CalendarEvents.Item(i)->id;
        if (id.id == number && OwnerEqual(id.user, owner)) return i;
    }
    return -1;
}

bool DelListHolds(const EventID& id) {
    for (int i = 0; i < SyncDelList.Count(); ++i) {
        const EventID& d = SyncDelList.Item(i);
        if (d.id == id.id && OwnerEqual(d.user, id.user)) return true;
    }
    return false;
}

// The decimal number right after "key" in the text; 0 when the key is missing.
int ValueAfter(const char* text, const char* key) {
    const char* at = std::strstr(text, key);
    return at ? std::atoi(at + std::strlen(key)) : 0;
}

bool FetchesQueuedFor(const AnsiString& owner) {
    for (int i = 0; i < SyncLoadList.Count(); ++i)
        if (OwnerEqual(SyncLoadList.Item(i).user, owner)) return true;
    // A fetched event still on its way into the store is not merged yet either.
    for (const auto& job : fetched_jobs)
        if (OwnerEqual(job->fetched.user, owner)) return true;
    return false;
}

// Stores the change value of the owner's listing once its last fetch is done.
void StorePendingChangeIfDone(const AnsiString& owner) {
    for (size_t i = 0; i < pending_changes.size(); ++i) {
        if (!OwnerEqual(pending_changes[i].owner, owner)) continue;
        if (FetchesQueuedFor(owner)) return;
        CalendarChangeValueSetForced(pending_changes[i].owner, pending_changes[i].value);
        pending_changes.erase(pending_changes.begin() + static_cast<long>(i));
        AnsiString error;
        if (!CalendarEventSaveDisk(error)) emsg("%s", error.c_str());
        return;
    }
}

// The merge of a fetched event: the reply named none (a number of 0 or less), or it is
// stored under the owner it was fetched for. A worked-out event is merged without writing the
// calendar file (the caller writes it).
void MergeFetched(const EventID& fetched, CalendarEvent& event, bool calculated) {
    if (event.id.id <= 0) {
        emsg("Calendar fetch of %d: the reply names no event; dropped",
             static_cast<int>(fetched.id));
        return;
    }
    event.id.user = fetched.user;
    if (calculated)
        CalendarEventSetFromServerCalculated(std::move(event), false);
    else
        CalendarEventSetFromServer(CalendarEventCopy(event));
}

void FetchedEventPass(void*, TObject*);
TNotifyEvent FetchedEventPassEvent() {
    return TNotifyEvent(&FetchedEventPass, nullptr);
}

// One pass of the first job; the next pass is asked for while work is left.
void FetchedEventPass(void*, TObject*) {
    QM_TRACE();
    if (fetched_jobs.empty()) return;
    FetchedEventJob& job = *fetched_jobs.front();
    if (!job.read) {
        CalendarEventParse(job.text, job.event);
        job.text = AnsiString();
        job.read = true;
        // A reply that names no event is dropped at the merge, without working it out.
        if (job.event.id.id <= 0 || job.event.p_change == 0) job.next_date = 1 << 30;
    } else if (job.next_date < job.event.x_repeat_exceptions.Count()) {
        job.next_date = CalendarEventCalculatePart(job.event, job.next_date, kDatesPerPass);
    } else if (!job.merged) {
        // The last job leaves the count of waiting fetches first, so that the merge refreshes
        // the calendar windows as one at the end of the fetches does.
        job.merged = true;
        if (fetched_jobs.size() == 1) merging_last = true;
        MergeFetched(job.fetched, job.event, job.next_date >= 0);
        merging_last = false;
    } else if (!job.written) {
        job.written = true;
        AnsiString error;
        if (!CalendarEventSaveAllToDiskNow(error)) emsg("%s", error.c_str());
    } else {
        const EventID fetched = job.fetched;
        fetched_jobs.erase(fetched_jobs.begin());
        StorePendingChangeIfDone(fetched.user);
        PopLoadListDoNext();
    }
    if (!fetched_jobs.empty()) MakeCallSoon(FetchedEventPassEvent(), nullptr);
}

void AskAboutGoneEvents(void*, TObject*);

TNotifyEvent AskEvent() {
    return TNotifyEvent(&AskAboutGoneEvents, nullptr);
}

// How long a question that could not be asked waits before it is tried again.
constexpr int kAskAgainSeconds = 2;

// The delayed try: the question itself is asked from the call-soon queue, never inside the
// scheduler's timer.
void AskAgain(void*, TObject*) {
    if (question.pending) MakeCallSoon(AskEvent(), nullptr);
}

TNotifyEvent AskAgainEvent() {
    return TNotifyEvent(&AskAgain, nullptr);
}

// The answer to the question, on the events still stored unchanged since the listing.
void AskAboutGoneEvents(void*, TObject*) {
    QM_TRACE();
    if (!question.pending) return;
    if (ConfirmRefused()) {
        // Another question or modal window is up: asking now would answer "Keep Them" for the
        // user. The events stay as they are and the question waits for the window to go.
        dmsg("Calendar: the question about %d events gone from the server waits for the open "
             "window",
             static_cast<int>(question.events.size()));
        CallMeCancel(AskAgainEvent(), nullptr);
        CallMeIn(AskAgainEvent(), kAskAgainSeconds, nullptr);
        return;
    }
    const int count = static_cast<int>(question.events.size());
    const int answer = ShowConfirm(
        nullptr,
        alang_getf("%d of your calendar events have been deleted while you used the calendar "
                   "from another location. Are you sure you want these deleted from your copy "
                   "on this computer too?",
                   count),
        alang_get("Delete Them"), alang_get("Keep Them"));
    const std::vector<std::pair<EventID, int32_t>> events = question.events;
    question = GoneQuestion();
    std::vector<EventID> resend;
    bool changed = false;
    for (const auto& [id, p_change] : events) {
        const int index = CalendarEventFindIndex(id);
        if (index < 0) continue;
        CalendarEvent* event = CalendarEvents.Item(index);
        if (event->p_change != p_change || p_change == 0) {
            dmsg("Event %d changed while the question was open; left as it is",
                 static_cast<int>(id.id));
            continue;
        }
        changed = true;
        if (answer == 1) {
            CalendarEventStructClear(*event);
            delete event;
            CalendarEvents.DeleteFast(index);
            CalendarDayIndexForget();
        } else {
            event->p_change = 0;
            resend.push_back(id);
        }
    }
    imsg("Calendar: %d events the server no longer has were %s", count,
         answer == 1 ? "deleted" : "kept and are sent again");
    if (!changed) return;
    AnsiString error;
    if (!CalendarEventSaveDisk(error)) emsg("%s", error.c_str());
    CalendarDaysRefresh();
    for (const EventID& id : resend) {
        const int index = CalendarEventFindIndex(id);
        if (index >= 0) CalendarEventSaveServer(CalendarEventCopy(*CalendarEvents.Item(index)));
    }
}

} // namespace

bool SyncCalendarQuestionPending() {
    return question.pending;
}

void SyncCalendarClear() {
    SyncSaveList.Clear();
    SyncLoadList.Clear();
    SyncDelList.Clear();
    pop_saving_id.Clear();
    SyncSetRefreshDisplay(false);
    if (question.pending) {
        MakeCallSoonCancel(AskEvent(), nullptr);
        CallMeCancel(AskAgainEvent(), nullptr);
    }
    question = GoneQuestion();
    pending_changes.clear();
    // Events fetched but not merged are fetched again with the next listing: their
    // listing's change value was not stored.
    if (!fetched_jobs.empty()) MakeCallSoonCancel(FetchedEventPassEvent(), nullptr);
    fetched_jobs.clear();
}

bool SyncCalendarMergeRunning() {
    return !fetched_jobs.empty() && !merging_last;
}

void PopListCallback(AnsiString reply) {
    QM_TRACE();
    const AnsiString owner = sync_calendar_list_user;
    AList<AnsiString> lines;
    TokenizeLines(reply, lines);
    // A new listing replaces the fetch queue: the fetches of an earlier listing that are
    // dropped here never ran, so its change value must not be stored either.
    SyncLoadList.Clear();
    pending_changes.clear();
    if (lines.Count() == 0 || std::strncmp(lines.Item(0).c_str(), "+OK", 3) != 0) {
        emsg("Calendar list of [%s]: no status line in [%s]; nothing changed", owner.c_str(),
             reply.c_str());
        return;
    }

    // Mark the listed calendar's events that the server has stored.
    int known = 0;
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        CalendarEvent& event = *CalendarEvents.Item(i);
        if (!OwnerEqual(event.id.user, owner)) continue;
        event.list_mark = event.p_change != 0;
        known += event.list_mark;
    }

    int change = 0, write = 0, read = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = lines.Item(i).c_str();
        if (line.size() > kListLineLimit) line.resize(kListLineLimit);
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string first = line.substr(0, blank);
        const std::string rest = line.substr(blank + 1);
        if (first == "+OK") {
            change = ValueAfter(rest.c_str(), "change=");
            write = ValueAfter(rest.c_str(), "write=");
            read = ValueAfter(rest.c_str(), "read=");
            continue;
        }
        const int number = std::atoi(first.c_str());
        const int server_change = std::atoi(rest.c_str());
        if (number <= 0 || server_change <= 0) continue;
        EventID id;
        id.id = number;
        id.user = owner;
        const int index = FindIndexAnyCase(number, owner);
        if (index >= 0) {
            CalendarEvent& stored = *CalendarEvents.Item(index);
            stored.list_mark = false;
            id = stored.id;
            if (stored.p_change == server_change) continue;
        }
        if (DelListHolds(id)) continue;
        SyncLoadList.Add(id);
        SyncSetRefreshDisplay(false);
    }

    std::vector<int> gone;
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        if (CalendarEvents.Item(i)->list_mark) gone.push_back(i);

    bool redraw = false;
    if (!gone.empty() && owner.IsEmpty()) {
        redraw = true;
        const int count = static_cast<int>(gone.size());
        if (question.pending) {
            // The question already asked stands; events listed again since are not asked for.
            std::vector<std::pair<EventID, int32_t>> still;
            for (const auto& entry : question.events)
                for (int index : gone)
                    if (CalendarEvents.Item(index)->id == entry.first) still.push_back(entry);
            question.events = still;
            if (question.events.empty()) {
                MakeCallSoonCancel(AskEvent(), nullptr);
                CallMeCancel(AskAgainEvent(), nullptr);
                question = GoneQuestion();
            }
            for (int index : gone)
                CalendarEvents.Item(index)->list_mark = false;
            imsg("Calendar list: %d events gone; a question about them is already open", count);
        } else if (count >= 3 || count == known || count == CalendarEvents.Count()) {
            question.pending = true;
            for (int index : gone) {
                CalendarEvent& event = *CalendarEvents.Item(index);
                question.events.push_back({event.id, event.p_change});
                event.list_mark = false;
            }
            MakeCallSoon(AskEvent(), nullptr);
            imsg("Calendar list: %d events gone; the user is asked", count);
        }
    }

    for (int i = 0; i < CalendarEvents.Count();) {
        CalendarEvent* event = CalendarEvents.Item(i);
        if (!event->list_mark) {
            ++i;
            continue;
        }
        dmsg("Calendar list: event %d of [%s] is gone from the server",
             static_cast<int>(event->id.id), event->id.user.c_str());
        CalendarEventStructClear(*event);
        delete event;
        CalendarEvents.DeleteFast(i);
        CalendarDayIndexForget();
        redraw = true;
    }

    if (!owner.IsEmpty()) {
        if (Contact* contact = ContactFind(owner)) {
            bool changed = false;
            if (contact->GetCanEditTheirCalendar() != (write != 0)) {
                contact->SetCanEditTheirCalendar(write != 0);
                changed = true;
            }
            if (contact->GetCanViewTheirCalendar() != (read != 0)) {
                contact->SetCanViewTheirCalendar(read != 0);
                changed = true;
            }
            if (TAddressBookPage* page = AddressBookPage())
                page->ContactCopyUpdateCalValues(*contact);
            if (changed && !ContactsSave()) emsg("The address book was not saved");
        }
    }

    if (FetchesQueuedFor(owner))
        pending_changes.push_back({owner, change});
    else
        CalendarChangeValueSetForced(owner, change);
    AnsiString error;
    if (!CalendarEventSaveDisk(error)) emsg("%s", error.c_str());
    if (redraw) CalendarDaysRefresh();
    PopLoadListDoNext();
}

void PopListOneCallback(AnsiString reply) {
    QM_TRACE();
    const char* blank = std::strchr(reply.c_str(), ' ');
    const AnsiString text = blank ? AnsiString(blank + 1) : reply;
    if (SyncLoadList.Count() == 0) {
        emsg("Calendar fetch reply with nothing queued: [%s]", reply.c_str());
        return;
    }
    // The fetch in flight is the last entry; it names the owner the event is stored under.
    const EventID fetched = SyncLoadList.Item(SyncLoadList.Count() - 1);
    const AnsiString owner = fetched.user;
    SyncLoadList.Delete(SyncLoadList.Count() - 1);
    if (text.Length() >= kSlicedEventText || !fetched_jobs.empty()) {
        // Large, or behind a large one still on its way: merged over several passes, in the
        // order the replies came. The next fetch is asked for once it is merged.
        auto job = std::make_unique<FetchedEventJob>();
        job->fetched = fetched;
        job->text = text;
        fetched_jobs.push_back(std::move(job));
        if (fetched_jobs.size() == 1) MakeCallSoon(FetchedEventPassEvent(), nullptr);
        return;
    }
    CalendarEvent event;
    CalendarEventParse(text, event);
    MergeFetched(fetched, event, false);
    StorePendingChangeIfDone(owner);
    PopLoadListDoNext();
}

void PopListOneRefused(AnsiString reply) {
    QM_TRACE();
    if (SyncLoadList.Count() == 0) return;
    const EventID fetched = SyncLoadList.Item(SyncLoadList.Count() - 1);
    emsg("Calendar fetch of %d of [%s] refused (%s); dropped from the queue",
         static_cast<int>(fetched.id), fetched.user.c_str(), reply.c_str());
    SyncLoadList.Delete(SyncLoadList.Count() - 1);
    StorePendingChangeIfDone(fetched.user);
}

void PopSaveOneCallback(bool success, AnsiString reply) {
    QM_TRACE();
    if (!success) {
        const int index = CalendarEventFindIndex(pop_saving_id);
        if (index < 0) {
            dmsg("Calendar save refused for event %d, which is gone",
                 static_cast<int>(pop_saving_id.id));
            return;
        }
        CalendarEvent& event = *CalendarEvents.Item(index);
        event.z_save_on_server_failed = true;
        AnsiString error;
        if (!CalendarEventDiskSaveDo(event, error)) emsg("%s", error.c_str());
        CalendarGiveUserMessage(
            alang_getf("Failed to save calendar event '%s' on server. Error message: %s",
                       event.x_name.c_str(), reply.c_str()));
        return;
    }
    const char* at = std::strstr(reply.c_str(), "id=");
    if (!at) return;
    const int number = std::atoi(at + 3);
    if (std::strstr(at, "x_reload=\"") && !SyncLoadList.Contains(pop_saving_id))
        SyncLoadList.Add(pop_saving_id);
    const char* p = std::strstr(at, "p_change=\"");
    if (!p) return;
    const int change = std::atoi(p + std::strlen("p_change=\""));
    CalendarChangeValueSetIfOneBigger(pop_saving_id.user, change);
    if (SyncSaveList.Count() == 0 || SyncSaveList.Item(0).id != number ||
        number != pop_saving_id.id) {
        dmsg("Calendar save reply for %d does not belong to the save in flight", number);
        return;
    }
    for (int i = 1; i < SyncSaveList.Count(); ++i)
        if (SyncSaveList.Item(i) == pop_saving_id) return;
    const int index = CalendarEventFindIndex(pop_saving_id);
    if (index < 0) {
        dmsg("Calendar save reply for %d, which is gone", number);
        return;
    }
    CalendarEvent& event = *CalendarEvents.Item(index);
    event.p_change = change;
    event.pairs.Set("x_share_save", "");
    AnsiString error;
    if (!CalendarEventDiskSaveDo(event, error)) emsg("%s", error.c_str());
}
