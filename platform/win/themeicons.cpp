// The program's icons in the user's icon theme (see themeicons.h).
#include "platform/win/themeicons.h"

#include "platform/win/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The theme folders (the first name of each relative path, "hicolor") that a change touched.
std::set<std::string> Themes(const std::vector<std::string>& files) {
    std::set<std::string> themes;
    for (const std::string& file : files) {
        const std::size_t slash = file.find('/');
        if (slash != std::string::npos) themes.insert(file.substr(0, slash));
    }
    return themes;
}

// Sets the theme folders' times to now: the desktops' icon caches are read again when their
// theme folder is newer than the cache.
void MarkChanged(const std::set<std::string>& themes) {
    for (const std::string& theme : themes) {
        std::error_code ignored;
        fs::last_write_time(ThemeIconFolder() + "/" + theme, fs::file_time_type::clock::now(),
                            ignored);
    }
}

} // namespace

std::string ThemeIconFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) return std::string(data) + "/icons";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.local/share/icons";
}

std::vector<std::string> ThemeIconFiles(const std::string& folder) {
    std::vector<std::string> files;
    const fs::path root = fs::path(folder) / "icons";
    std::error_code error;
    fs::recursive_directory_iterator walk(root, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        if (walk->is_regular_file(error) && !walk->is_symlink(error))
            files.push_back(walk->path().lexically_relative(root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

int InstallThemeIcons(const std::string& folder) {
    const std::vector<std::string> files = ThemeIconFiles(folder);
    int copied = 0;
    for (const std::string& file : files) {
        const fs::path target = fs::path(ThemeIconFolder()) / file;
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        const std::string source = (fs::path(folder) / "icons" / file).string();
        if (!error && CopyFileA(source.c_str(), target.string().c_str(), FALSE)) {
            ++copied;
            continue;
        }
        std::fprintf(stderr, "The icon %s could not be installed as %s\n", source.c_str(),
                     target.string().c_str());
    }
    MarkChanged(Themes(files));
    return copied;
}

int RemoveThemeIcons(const std::string& folder) {
    const std::vector<std::string> files = ThemeIconFiles(folder);
    int removed = 0;
    for (const std::string& file : files) {
        const fs::path target = fs::path(ThemeIconFolder()) / file;
        std::error_code error;
        if (!fs::remove(target, error)) continue;
        ++removed;
        // Its folders that are left empty, up to the theme's own ("hicolor" stays).
        for (fs::path up = fs::path(file).parent_path(); up.has_parent_path();
             up = up.parent_path())
            if (!fs::remove(fs::path(ThemeIconFolder()) / up, error)) break;
    }
    MarkChanged(Themes(files));
    return removed;
}
