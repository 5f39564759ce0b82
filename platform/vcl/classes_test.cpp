// Tests of components (ownership, names, notifications) and the text lists.
#include "platform/vcl/classes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/dynarray.h"

namespace {

// Tests the ownership tree, the free notifications, the text lists and, at the end, the dynamic
// array through their public members. Destruction leaves its trace in this vector: every dying
// probe appends its id, so a test that reads the order clears the vector first. Probes also record
// the removals they are told of, and a sink counts the change notices of a list.
std::vector<int> g_destroyed;

// The destructor body runs before the base destructor, which destroys the owned components. An
// owner's id is therefore recorded ahead of the ids of what it owns.
class TProbe : public TComponent {
  public:
    TProbe(TComponent* owner, int id) : TComponent(owner), id_(id) {}
    ~TProbe() override { g_destroyed.push_back(id_); }
    std::vector<TComponent*> removed;

  protected:
    // Insertions arrive here too and are dropped, so removed holds just the departures, in order
    // of arrival.
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove) removed.push_back(component);
    }

  private:
    int id_;
};

class TCounterSink : public TObject {
  public:
    void Changed(TObject*) { ++changes; }
    int changes = 0;
};

} // namespace

TEST(TComponent, OwnerDestroysItsComponentsNewestFirst) {
    g_destroyed.clear();
    auto* form = new TProbe(nullptr, 0);
    auto* a = new TProbe(form, 1);
    new TProbe(form, 2);
    new TProbe(a, 3);
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->Components(0), a);
    EXPECT_EQ(a->Owner(), form);
    EXPECT_EQ(a->ComponentIndex(), 0);
    EXPECT_THROW(form->Components(2), EListError);
    delete form;
    // The form's own body records 0. Its base destructor then takes the newest child, 2, before a,
    // which records 1 and in turn destroys 3.
    EXPECT_EQ(g_destroyed, (std::vector<int>{0, 2, 1, 3}));
}

TEST(TComponent, DestroyedComponentLeavesItsOwner) {
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    child->Name = "OkButton";
    child->Tag = reinterpret_cast<intptr_t>(&owner);
    EXPECT_EQ(owner.FindComponent("okbutton"), child);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_EQ(reinterpret_cast<TComponent*>(child->Tag), &owner);
    // The owner outlives this delete, so the child must take itself off the list, or the owner's
    // destructor would destroy it a second time.
    delete child;
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(owner.FindComponent("OkButton"), nullptr);
}

TEST(TComponent, FreeNotificationTellsTheWatcher) {
    TProbe watcher(nullptr, 10);
    auto* watched = new TComponent(nullptr);
    watcher.FreeNotification(watched);
    delete watched;
    ASSERT_EQ(watcher.removed.size(), 1u);
    EXPECT_EQ(watcher.removed[0], watched);
    // A watcher destroyed first is forgotten: deleting the watched one must not reach it.
    auto* second = new TComponent(nullptr);
    {
        TProbe short_lived(nullptr, 11);
        short_lived.FreeNotification(second);
    }
    delete second;
}

TEST(TPersistent, AssignOfAnUnknownKindRaises) {
    TComponent a(nullptr), b(nullptr);
    EXPECT_THROW(a.Assign(&b), EConvertError);
    // EXPECT_THROW swallows the exception, so the call is repeated here to read its message.
    try {
        a.Assign(&b);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Cannot assign a TComponent to a TComponent");
    }
}

TEST(TStringList, AddInsertDeleteAndObjects) {
    TStringList list;
    TCounterSink sink;
    list.OnChange = TNotifyEvent(&sink, &TCounterSink::Changed);
    EXPECT_EQ(list.Add("b"), 0);
    list.Insert(0, "a");
    // The sink serves as a plain object pointer here. It lives on the stack, which works because
    // the list doesn't own its objects.
    list.AddObject("c", &sink);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list.Strings(2), "c");
    EXPECT_EQ(list.Objects(2), &sink);
    EXPECT_EQ(list.IndexOfObject(&sink), 2);
    EXPECT_EQ(list.IndexOf("B"), 1);
    EXPECT_EQ(list.IndexOf("z"), -1);
    list.Delete(0);
    EXPECT_EQ(list.Text(), "b\r\nc\r\n");
    EXPECT_THROW(list.Get(2), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
    list.Exchange(0, 1);
    EXPECT_EQ(list.Text(), "c\r\nb\r\n");
    // Exchange moves the object along with its text, from index 1 to 0.
    EXPECT_EQ(list.Objects(0), &sink);
    // The edits above have already raised notices, so only the difference from here counts: two
    // additions inside one update give one notice.
    const int before = sink.changes;
    list.BeginUpdate();
    list.Add("x");
    list.Add("y");
    list.EndUpdate();
    EXPECT_EQ(sink.changes, before + 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, TextAndCommaTextRoundTrip) {
    TStringList list;
    // "\r\n" has to count as a single end of line; taken as two, it would add an empty text and
    // give 5.
    list.SetText("one\r\ntwo\nthree\rfour");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], "four");
    list.Clear();
    list.Add("plain");
    list.Add("with blank");
    list.Add("");
    list.Add("say \"hi\"");
    list.Add("a,b");
    const AnsiString comma = list.CommaText();
    EXPECT_EQ(comma, "plain,\"with blank\",\"\",\"say \"\"hi\"\"\",\"a,b\"");
    TStringList back;
    back.SetCommaText(comma);
    ASSERT_EQ(back.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back[i], list[i]);
    // The comma and the blank after it separate once. If each did so by itself, an empty item
    // would make the count 4.
    back.SetCommaText("a b, c");
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back[2], "c");
}

TEST(TStringList, SortedListKeepsOrderAndDuplicateRule) {
    TStringList list;
    list.Add("pear");
    list.Add("Apple");
    list.Add("banana");
    list.SetSorted(true);
    EXPECT_EQ(list.CommaText(), "Apple,banana,pear");
    // The list holds Apple, banana, pear, so cherry goes to index 2 and pushes pear to 3.
    EXPECT_EQ(list.Add("cherry"), 2);
    EXPECT_EQ(list.Add("apple"), 0) << "dupIgnore gives the present one";
    EXPECT_EQ(list.Count(), 4);
    EXPECT_THROW(list.Insert(0, "x"), EListError);
    list.Duplicates = dupError;
    EXPECT_THROW(list.Add("PEAR"), EStringListError);
    list.Duplicates = dupAccept;
    list.Add("PEAR");
    EXPECT_EQ(list.Count(), 5);
    int index = -1;
    EXPECT_TRUE(list.Find("Banana", index));
    EXPECT_EQ(index, 1);
    // A failed Find still sets index: after Apple, banana and cherry, date would go to 3, ahead of
    // both pears.
    EXPECT_FALSE(list.Find("date", index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.IndexOf("CHERRY"), 2);
}

TEST(DynamicArray, LengthAndIndexes) {
    DynamicArray<AnsiString> words;
    EXPECT_EQ(words.Length(), 0);
    EXPECT_EQ(words.High(), -1);
    words.SetLength(3);
    words[0] = "a";
    words[2] = "c";
    EXPECT_EQ(words[1], "");
    EXPECT_THROW(words[3], ERangeError);
    DynamicArray<AnsiString> copy = words;
    copy[0] = "changed";
    EXPECT_EQ(words[0], "a");
    words.SetLength(1);
    EXPECT_EQ(words.Length(), 1);
    // The copy kept its three elements when words shrank. Five are asked for from index 1, but
    // only 1 and 2 exist.
    EXPECT_EQ(copy.CopyRange(1, 5).Length(), 2);
}
