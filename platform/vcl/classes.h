// The class library's base classes: TPersistent, TComponent with its ownership tree, the
// text lists TStrings and TStringList, and the byte streams TStream and TMemoryStream.
//
// C++ has no properties: a property that is plain data is a public field (TComponent's
// Name and Tag); one that is read-only or does work when set is a pair of member functions
// named after it (Owner(), ComponentCount(), Components(i); Sorted() and SetSorted()).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/tobject.h"

// An object that can take the contents of another (Assign).
class TPersistent : public TObject {
  public:
    // Copies source's contents into this object. The base version asks source to do it
    // (AssignTo); when neither knows how, raises EConvertError ("Cannot assign a <source
    // class> to a <this class>"; "nil" for a null source).
    virtual void Assign(TPersistent* source);

  protected:
    // Copies this object's contents into dest; the base version raises EConvertError.
    virtual void AssignTo(TPersistent* dest);
};

enum TOperation { opInsert, opRemove };

// A component: an object with an owner that destroys it. Destroying a component destroys
// every component it owns (the newest first) and takes it off its owner's list.
class TComponent : public TPersistent {
  public:
    // owner may be null (nobody destroys the component but its creator).
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    // The owned components, in the order they were inserted.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // Owned component i; raises EListError ("List index out of bounds (%d)") for a bad i.
    TComponent* Components(int i) const;
    // This component's index in its owner's list; -1 without an owner.
    int ComponentIndex() const;
    // The owned component with this name (compared without regard to ASCII case); null
    // when there is none or name is empty.
    TComponent* FindComponent(const AnsiString& name) const;

    // Makes this component the owner of component (taking it from its former owner).
    void InsertComponent(TComponent* component);
    // Takes component off this component's list; it then has no owner.
    void RemoveComponent(TComponent* component);
    // Asks for a Notification(component, opRemove) call when component is destroyed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    AnsiString Name;
    intptr_t Tag = 0;

  protected:
    // Told when a component is inserted into or removed from this one's list, and when a
    // component that this one asked to watch (FreeNotification) is destroyed.
    virtual void Notification(TComponent* component, TOperation operation);

  private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> free_notifies_;
};

// An ordered list of texts, each with an optional object pointer (not owned). The storage
// is the derived class's: TStringList here, the items of list and combo boxes elsewhere.
// Indexes run from 0 to Count() - 1; a bad index raises EStringListError with "List index
// out of bounds (%d)".
class TStrings : public TPersistent {
  public:
    virtual int Count() const = 0;
    // Text i.
    virtual AnsiString Get(int i) const = 0;
    // Replaces text i (its object stays).
    virtual void Put(int i, const AnsiString& text);
    // Object i; null when none was set. The base version keeps no objects.
    virtual TObject* GetObject(int i) const;
    virtual void PutObject(int i, TObject* object);
    // Inserts text before index i (0 <= i <= Count()).
    virtual void Insert(int i, const AnsiString& text) = 0;
    virtual void Delete(int i) = 0;
    virtual void Clear() = 0;
    // Appends text; gives its index.
    virtual int Add(const AnsiString& text);
    int AddObject(const AnsiString& text, TObject* object);
    void InsertObject(int i, const AnsiString& text, TObject* object);
    // Appends every text and object of other.
    void AddStrings(const TStrings& other);
    // Index of the first text equal to text (without regard to case, as Compare), -1 when
    // none.
    virtual int IndexOf(const AnsiString& text) const;
    int IndexOfObject(TObject* object) const;
    void Exchange(int i, int j);
    void Move(int from, int to);

    AnsiString Strings(int i) const { return Get(i); }
    AnsiString operator[](int i) const { return Get(i); }
    TObject* Objects(int i) const { return GetObject(i); }

    // Every text followed by "\r\n". SetText replaces the list by the lines of text (ends
    // of line "\r\n", "\n" or "\r"; a last line without an end counts).
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    // The texts separated by ','; a text holding a blank, a comma or a quote, or an empty
    // one, is written in double quotes with its quotes doubled. SetCommaText reads that
    // form back, items separated by commas or blanks.
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& text);

    // Nested calls to hold back change notices while many changes are made.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return update_count_; }

    // Copies the texts and objects of another TStrings.
    void Assign(TPersistent* source) override;

  protected:
    // Compares two texts for IndexOf: ANSI without regard to case by default.
    virtual int CompareStrings(const AnsiString& a, const AnsiString& b) const;
    // Told when updates start (true) and end (false).
    virtual void SetUpdateState(bool updating);
    void CheckIndex(int i, int count) const;

  private:
    int update_count_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A TStrings that holds its texts itself. When Sorted, Add puts a text at its sorted place
// and Insert raises EListError ("Operation not allowed on sorted list"); Duplicates then
// says what Add does with a text already present (dupError raises EStringListError
// "String list does not allow duplicates").
class TStringList : public TStrings {
  public:
    TStringList() = default;
    TStringList(const TStringList& other);
    TStringList& operator=(const TStringList& other);

    int Count() const override { return static_cast<int>(items_.size()); }
    AnsiString Get(int i) const override;
    void Put(int i, const AnsiString& text) override;
    TObject* GetObject(int i) const override;
    void PutObject(int i, TObject* object) override;
    void Insert(int i, const AnsiString& text) override;
    void Delete(int i) override;
    void Clear() override;
    int Add(const AnsiString& text) override;
    int IndexOf(const AnsiString& text) const override;

    bool Sorted() const { return sorted_; }
    // Turning sorting on sorts the list.
    void SetSorted(bool sorted);
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive() const { return case_sensitive_; }
    void SetCaseSensitive(bool on);
    // Sorts by Compare (stable).
    void Sort();
    // In a sorted list: true when text is present, with index its position; otherwise
    // false, with index the place where it would go.
    bool Find(const AnsiString& text, int& index) const;

    // Called after every change, and once at the end of an update.
    TNotifyEvent OnChange;

  protected:
    int CompareStrings(const AnsiString& a, const AnsiString& b) const override;
    void SetUpdateState(bool updating) override;

  private:
    struct Item {
        AnsiString text;
        TObject* object = nullptr;
    };
    void Changed();
    void InsertItem(int i, const AnsiString& text, TObject* object);

    std::vector<Item> items_;
    bool sorted_ = false;
    bool case_sensitive_ = false;
    bool changed_while_updating_ = false;
};

// A sequence of bytes with a position, read and written from there.
class TStream : public TObject {
  public:
    // Copies up to count bytes from the position into buffer and moves the position past
    // them; gives the number copied (0 at the end).
    virtual int Read(void* buffer, int count) = 0;
    // Writes count bytes at the position (growing the stream as needed) and moves past them;
    // gives the number written.
    virtual int Write(const void* buffer, int count) = 0;
    virtual int Size() const = 0;
    int Position() const { return position_; }
    // Clamped to 0..Size().
    void SetPosition(int position);

  protected:
    int position_ = 0;
};

// A stream held in memory.
class TMemoryStream : public TStream {
  public:
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Size() const override { return static_cast<int>(bytes_.size()); }
    // Grows (with zero bytes) or cuts the stream; the position stays within it.
    void SetSize(int size);
    // The bytes; null for an empty stream.
    const char* Memory() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    void Clear() { SetSize(0); }

  private:
    std::vector<char> bytes_;
};
