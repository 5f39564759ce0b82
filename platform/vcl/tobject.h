// TObject: the root of the class library's classes.
//
// Every class-library object (components, forms, exceptions, lists) derives from TObject,
// so that code can hold any of them as a TObject*, delete it through that pointer, and ask
// for its class name. Class tests are C++ run-time type tests (dynamic_cast).
#pragma once

#include "platform/vcl/ansistring.h"

class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    // The name of the object's most derived class without namespaces ("TStringList").
    AnsiString ClassName() const;
    // Whether the object's class is the class of T or derives from it.
    template <class T> bool InheritsFrom() const { return dynamic_cast<const T*>(this) != nullptr; }
};
