// Dynamic libraries over dlopen, and the built-in modules (see library.h).
#include "platform/win/library.h"
#include "platform/rtl/asciitext.h"

#include "platform/rtl/paths.h"
#include "platform/win/connection_private.h"
#include "platform/win/trackmouse.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

// Serves the API's module calls through dlopen, or through fixed export tables for the modules the
// layer provides itself. A load turns the API name into candidate files and folders, tries them in
// order and registers a LoadedModule, whose address is the handle. Calls that take a handle look
// it up in that registry before reading through it, and freeing removes it there before deleting
// it. A mutex guards the registry.
struct BuiltinModule;

// A module: a dlopen handle, or (dl null) one of the built-in modules, or the program itself.
struct LoadedModule {
    void* dl;
    const BuiltinModule* builtin;
    std::string name; // as asked for, for GetModuleHandleA
};

namespace {

std::mutex modules_lock;
std::set<LoadedModule*> modules;

// Made once, on first use, and kept out of the registry, so FreeLibrary refuses it with
// ERROR_INVALID_HANDLE.
LoadedModule* ProgramModule() {
    static LoadedModule program{dlopen(nullptr, RTLD_NOW), nullptr, ""};
    return &program;
}

struct Export {
    const char* name;
    FARPROC address;
};

} // namespace

// A module of the layer itself: the names it loads by (with and without ".dll") and what it
// exports.
struct BuiltinModule {
    const char* name;
    std::vector<Export> exports;
};

namespace {

const BuiltinModule builtin_modules[] = {
    {"wininet",
     {{"InternetGetConnectedState", reinterpret_cast<FARPROC>(&InternetGetConnectedState)}}},
    {"user32", {{"TrackMouseEvent", reinterpret_cast<FARPROC>(&TrackMouseEvent)}}},
};

const BuiltinModule* FindBuiltin(const std::string& base) {
    for (const BuiltinModule& module : builtin_modules) {
        const std::string dll = std::string(module.name) + ".dll";
        if (strcasecmp(base.c_str(), module.name) == 0 ||
            strcasecmp(base.c_str(), dll.c_str()) == 0)
            return &module;
    }
    return nullptr;
}

bool EndsWithNoCase(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

std::string Lower(const std::string& text) {
    return ascii_lowered(text);
}

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Compares the pointer without reading through it, so a handle that was already freed can be asked
// about too.
bool Known(HMODULE module) {
    if (module == ProgramModule()) return true;
    std::lock_guard<std::mutex> guard(modules_lock);
    return modules.count(module) > 0;
}

// Makes a new record for each load, even of the same library, so each load needs a FreeLibrary of
// its own.
HMODULE Add(void* dl, const BuiltinModule* builtin, const char* name) {
    auto* module = new LoadedModule{dl, builtin, name};
    std::lock_guard<std::mutex> guard(modules_lock);
    modules.insert(module);
    return module;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string native = rtl_native_path(name);
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : native.substr(0, slash + 1);
    const std::string base = native.substr(folder.size());
    // A built-in module wins over a file of the same name, and a folder in front makes no
    // difference, since only the base is compared.
    if (const BuiltinModule* builtin = FindBuiltin(base)) return Add(nullptr, builtin, name);

    std::vector<std::string> files;
    // "SAMPLE.DLL" gives "libSAMPLE.so" and then "libsample.so"; "libz.so.1" has a dot and another
    // ending, so it is taken as it stands.
    if (EndsWithNoCase(base, ".dll") || base.find('.') == std::string::npos) {
        const std::string stem =
            EndsWithNoCase(base, ".dll") ? base.substr(0, base.size() - 4) : base;
        files.push_back("lib" + stem + ".so");
        if (Lower(stem) != stem) files.push_back("lib" + Lower(stem) + ".so");
    } else {
        files.push_back(base);
    }
    std::vector<std::string> folders;
    if (!folder.empty()) {
        folders.push_back(folder);
    } else {
        std::string own = rtl_program_path();
        if (std::size_t end = own.rfind('/'); end != std::string::npos)
            folders.push_back(own.substr(0, end + 1));
        folders.push_back(""); // where dlopen itself looks
    }
    bool found_file = false;
    for (const std::string& where : folders) {
        for (const std::string& file : files) {
            const std::string path = where + file;
            // Passing over missing files here means that a dlopen failure below, in a named
            // folder, is a file that exists but does not load. The empty folder has no path to
            // test, as dlopen does the searching.
            if (!where.empty() && !Exists(path)) continue;
            if (void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                return Add(dl, nullptr, name);
            if (!where.empty()) found_file = true;
        }
    }
    SetLastError(found_file ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!Known(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An ordinal arrives as a small number in place of the pointer, so it must be turned away
    // before anything reads it as text.
    if (!name || reinterpret_cast<ULONG_PTR>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (module->builtin) {
        for (const Export& entry : module->builtin->exports) {
            // A test may take the tracking call away to see the program do without it.
            if (entry.address == reinterpret_cast<FARPROC>(&TrackMouseEvent) &&
                !qm::win::TrackMouseEventExported())
                continue;
            if (std::strcmp(entry.name, name) == 0) return entry.address;
        }
    } else if (void* address = dlsym(module->dl, name)) {
        return reinterpret_cast<FARPROC>(address);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    {
        // Erasing under the lock lets only one of two threads freeing the same handle go on to
        // delete the module.
        std::lock_guard<std::mutex> guard(modules_lock);
        if (!modules.erase(module)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // Done after the lock is released: dlclose can run the library's own cleanup code, and a call
    // from there into the registry would lock the mutex a second time.
    if (module->dl) dlclose(module->dl);
    delete module;
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name) return ProgramModule();
    std::lock_guard<std::mutex> guard(modules_lock);
    // Compares the whole text once given to LoadLibraryA: a module loaded as "wininet.dll" answers
    // to "WININET.DLL" but not to "wininet".
    for (LoadedModule* module : modules)
        if (strcasecmp(module->name.c_str(), name) == 0) return module;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    std::string path;
    if (!module || module == ProgramModule()) {
        path = rtl_program_path();
    } else if (!Known(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    } else if (module->builtin) {
        path = std::string(module->builtin->name) + ".dll";
    } else {
        link_map* map = nullptr;
        if (dlinfo(module->dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            path = map->l_name;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The closing zero needs a byte too: 10 characters fit into 11 bytes, while a size of 4 keeps
    // 3 characters and the zero and gives 4.
    if (path.size() + 1 > size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
