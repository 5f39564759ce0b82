// The objects behind the system layer's HANDLE values (files, mutexes, processes, threads).
//
// A HANDLE here is a pointer to a HandleObject that the layer keeps in one table, so that a
// stale or foreign value given to a call is refused with ERROR_INVALID_HANDLE instead of being
// followed. CloseHandle (files.h) removes the object from the table and destroys it; each kind
// releases what it holds in its destructor (a descriptor, a lock, a process record).
// For use inside platform/win only.
#pragma once

#include "platform/win/wintypes.h"

#include <memory>

namespace qm::win {

class HandleObject {
  public:
    virtual ~HandleObject() = default;
};

// Puts the object into the table and gives its handle (never null, never
// INVALID_HANDLE_VALUE).
HANDLE HandleAdd(std::unique_ptr<HandleObject> object);

// The object of a live handle when it is of kind T, else null with ERROR_INVALID_HANDLE set.
template <class T> T* HandleGet(HANDLE handle);

// Takes the object out of the table and destroys it. False (ERROR_INVALID_HANDLE) for a
// handle that is not in the table.
bool HandleClose(HANDLE handle);

// The object of a live handle of any kind, or null (no error set).
HandleObject* HandleFind(HANDLE handle);

// Sets ERROR_INVALID_HANDLE as the last error.
void HandleSetInvalid();

template <class T> T* HandleGet(HANDLE handle) {
    T* object = dynamic_cast<T*>(HandleFind(handle));
    if (!object) HandleSetInvalid();
    return object;
}

} // namespace qm::win
