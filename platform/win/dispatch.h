// The one dispatch point from Qt into program code.
//
// Every call that the layer makes into program code on behalf of Qt (window procedures of
// posted and sent messages, timer ticks, control events, painting, idle handling, socket
// notices) runs through QmDispatch. An exception that the program code lets escape is caught
// here and handed to the exception handler that the application object installs (it calls
// Application->OnException, or shows the exception when no handler is set); the event loop
// then goes on. No exception ever crosses Qt's event loop.
#pragma once

#include <exception>
#include <utility>

namespace qm {

// Receives an exception that escaped program code. The application object sets it; until then
// (or when set to null) escaped exceptions are written to standard error and dropped.
using DispatchExceptionHandler = void (*)(std::exception_ptr error);
void SetDispatchExceptionHandler(DispatchExceptionHandler handler);

// Hands an escaped exception to the handler (used by QmDispatch).
void DispatchException(std::exception_ptr error);

// Runs fn() and catches whatever it throws. Gives true when fn returned normally.
template <class Fn> bool QmDispatch(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (...) {
        DispatchException(std::current_exception());
        return false;
    }
}

} // namespace qm
