// The table of live handles (see handle_private.h).
#include "platform/win/handle_private.h"

#include "platform/win/errors.h"

#include <mutex>
#include <unordered_map>

namespace qm::win {

namespace {

std::mutex table_lock;

std::unordered_map<HANDLE, std::unique_ptr<HandleObject>>& Table() {
    static auto* table = new std::unordered_map<HANDLE, std::unique_ptr<HandleObject>>();
    return *table;
}

} // namespace

void HandleSetInvalid() {
    SetLastError(ERROR_INVALID_HANDLE);
}

HANDLE HandleAdd(std::unique_ptr<HandleObject> object) {
    HANDLE handle = object.get();
    std::lock_guard<std::mutex> guard(table_lock);
    Table().emplace(handle, std::move(object));
    return handle;
}

HandleObject* HandleFind(HANDLE handle) {
    std::lock_guard<std::mutex> guard(table_lock);
    auto found = Table().find(handle);
    return found == Table().end() ? nullptr : found->second.get();
}

bool HandleClose(HANDLE handle) {
    std::unique_ptr<HandleObject> object;
    {
        std::lock_guard<std::mutex> guard(table_lock);
        auto found = Table().find(handle);
        if (found == Table().end()) {
            HandleSetInvalid();
            return false;
        }
        object = std::move(found->second);
        Table().erase(found);
    }
    return true;
}

} // namespace qm::win
