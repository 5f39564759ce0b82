// Events, critical sections and the waits of the system layer.
//
// WaitForSingleObject and WaitForMultipleObjects wait on events (CreateEvent), threads (the
// class library's TThread::Handle: signalled once the thread has ended) and processes
// (CreateProcess, OpenProcess: signalled once the process has ended), in any mix, with a
// time-out in milliseconds or INFINITE. An auto-reset event is reset by the wait that it ends,
// so one SetEvent releases exactly one waiter. Every call here is safe from any thread.
//
// Where the layer departs from the API, and why:
//  - Events have no names (a name gives null with ERROR_NOT_SUPPORTED): the program makes
//    only unnamed events, for its own threads. PulseEvent is not offered.
//  - WaitForMultipleObjects takes up to 1024 handles, not 64: the folder watcher waits on its
//    wake-up event and up to 100 change notices at once.
//  - Mutexes are not waited on (mutex.h says why); such a handle fails as any other handle that
//    is not waitable, with WAIT_FAILED and ERROR_INVALID_HANDLE.
//  - Closing a handle while another thread waits on it is not allowed (the API leaves
//    the outcome undefined, here the wait may fail or never end).
//  - A critical section is a recursive lock of this process, as in the API; it must be
//    initialised before use and deleted afterwards (it holds a lock object, not the
//    API's fields).
#pragma once

#include "platform/win/errors.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 1024;

// Makes an event, manual-reset (stays signalled until ResetEvent) or auto-reset (reset by the
// wait it ends), signalled at once when initial_state is TRUE. security is ignored. Closed
// with CloseHandle.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                    LPCSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                          LPCSTR name) {
    return CreateEventA(security, manual_reset, initial_state, name);
}

// Signals or resets an event. Setting a signalled event changes nothing (signals do not
// add up). FALSE with ERROR_INVALID_HANDLE for a handle that is not an event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits up to milliseconds (INFINITE: without limit; 0: only looks) until the object is
// signalled. WAIT_OBJECT_0 when it is (taking the signal of an auto-reset event),
// WAIT_TIMEOUT when the time ran out, WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that
// cannot be waited on.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// Waits on count handles: with wait_all FALSE until any one is signalled, giving
// WAIT_OBJECT_0 plus the lowest index of the signalled ones (only that one's signal is taken);
// with wait_all TRUE until all are signalled at once, giving WAIT_OBJECT_0 and taking all
// their signals in one step. WAIT_TIMEOUT when the time ran out; WAIT_FAILED with
// ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS, or a handle given
// twice with wait_all TRUE, and with ERROR_INVALID_HANDLE for a handle that cannot be waited on.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

// A critical section: a lock that the thread holding it may enter again (each Enter needs its
// Leave).
struct CRITICAL_SECTION {
    void* lock; // the layer's lock object, made by InitializeCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// TRUE when it entered at once, FALSE when another thread holds the section.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
