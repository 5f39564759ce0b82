// Method closures: the class library's event type, a pair (code, object).
//
// A Closure<R(Args...)> is either empty or holds a function to call and the object to call
// it on. Two closures are equal exactly when both parts are equal: the same member
// function (or plain function) and the same object. Code that keeps closures (event
// properties, the scheduler's queues) finds and cancels them by this equality, so a
// closure built twice from the same object and method is the same closure.
//
// Making one:
//   TNotifyEvent e(this, &TMainForm::TimerTick);       // a member function and its object
//   TNotifyEvent e = MakeClosure(this, &TMainForm::TimerTick);
//   TNotifyEvent e(&OnTick, context);                  // void OnTick(void* context, TObject*)
// Calling: e(Sender). Testing: if (e) ..., e == nullptr. Clearing: e = nullptr.
// Calling an empty closure raises EAccessViolation, as calling through a null method does
// in the API.
#pragma once

#include <cstring>
#include <cstddef>
#include <type_traits>

class TObject;

namespace vcl_detail {
// Raises EAccessViolation ("Call of an unassigned method closure").
[[noreturn]] void EmptyClosureCalled();
} // namespace vcl_detail

template <class Signature> class Closure;

template <class R, class... Args> class Closure<R(Args...)> {
  public:
    Closure() = default;
    Closure(std::nullptr_t) {}

    // obj's member function method; obj may be of a class derived from the method's.
    template <class Obj, class C>
    requires std::is_convertible_v<Obj*, C*> Closure(Obj* obj, R (C::*method)(Args...)) {
        SetMember<C>(obj, method);
    }
    template <class Obj, class C>
    requires std::is_convertible_v<const Obj*, const C*> Closure(const Obj* obj,
                                                                 R (C::*method)(Args...) const) {
        SetMember<const C>(obj, method);
    }
    // A plain function that gets context as its first argument.
    Closure(R (*function)(void* context, Args...), void* context) {
        if (!function) return;
        std::memcpy(code_, &function, sizeof function);
        object_ = context;
        invoke_ = &CallFunction;
    }

    // Calls the code on the object; raises EAccessViolation when the closure is empty.
    R operator()(Args... args) const {
        if (!invoke_) vcl_detail::EmptyClosureCalled();
        return invoke_(code_, object_, static_cast<Args&&>(args)...);
    }

    // "Set": the code part is not null.
    explicit operator bool() const { return invoke_ != nullptr; }
    // The object part (the context for a plain function); null when empty.
    void* Object() const { return object_; }

    friend bool operator==(const Closure& a, const Closure& b) {
        return a.invoke_ == b.invoke_ && a.object_ == b.object_ &&
               std::memcmp(a.code_, b.code_, sizeof a.code_) == 0;
    }
    friend bool operator==(const Closure& a, std::nullptr_t) { return !a.invoke_; }

  private:
    using Invoker = R (*)(const unsigned char* code, void* object, Args&&... args);

    template <class C, class M> void SetMember(C* obj, M method) {
        static_assert(sizeof(M) <= sizeof code_);
        if (!method) return;
        std::memcpy(code_, &method, sizeof method);
        object_ = const_cast<void*>(static_cast<const void*>(obj));
        invoke_ = &CallMember<C, M>;
    }
    template <class C, class M>
    static R CallMember(const unsigned char* code, void* object, Args&&... args) {
        M method;
        std::memcpy(&method, code, sizeof method);
        return (static_cast<C*>(object)->*method)(static_cast<Args&&>(args)...);
    }
    static R CallFunction(const unsigned char* code, void* object, Args&&... args) {
        R (*function)(void*, Args...);
        std::memcpy(&function, code, sizeof function);
        return function(object, static_cast<Args&&>(args)...);
    }

    // The code part: a member-function pointer or a function pointer, zero-padded, so
    // that equal code gives equal bytes. invoke_ tells which kind and class it belongs to.
    alignas(void*) unsigned char code_[2 * sizeof(void*)] = {};
    void* object_ = nullptr;
    Invoker invoke_ = nullptr;
};

// The closure of obj's member function method, with the signature taken from the method.
template <class Obj, class C, class R, class... Args>
Closure<R(Args...)> MakeClosure(Obj* obj, R (C::*method)(Args...)) {
    return Closure<R(Args...)>(obj, method);
}
template <class Obj, class C, class R, class... Args>
Closure<R(Args...)> MakeClosure(const Obj* obj, R (C::*method)(Args...) const) {
    return Closure<R(Args...)>(obj, method);
}

// The event "something happened to Sender".
using TNotifyEvent = Closure<void(TObject* Sender)>;
