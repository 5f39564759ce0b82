// Shell links written as desktop entry files (see shelllink.h).
#include "platform/win/shelllink.h"
#include "platform/rtl/asciitext.h"

#include "platform/rtl/paths.h"
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/process.h"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWithLnk(const std::string& path) {
    if (path.size() < 4) return false;
    return ascii_equal_nocase(std::string_view(path).substr(path.size() - 4), ".lnk");
}

// A value as a desktop entry holds it on one line: backslash, line feed, tab and carriage
// return written as escapes.
std::string Value(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One word of the Exec line: in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, so that it is never split or read as a field code.
std::string ExecWord(const std::string& word) {
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string ShellLinkFile(const char* link_path) {
    std::string path = link_path ? link_path : "";
    if (EndsWithLnk(path)) path.erase(path.size() - 4);
    return path + ".desktop";
}

HRESULT SaveShellLink(const char* link_path, const ShellLink& link) {
    const std::string file = rtl_native_path(ShellLinkFile(link_path).c_str());
    struct stat existing;
    if (lstat(file.c_str(), &existing) == 0) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);

    std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    name.erase(name.size() - 8); // ".desktop"
    std::string exec = ExecWord(rtl_native_path(link.target.c_str()));
    // The arguments are split behind a stand-in program word, as the API reads them.
    const std::vector<std::string> words =
        qm::win::SplitCommandLine(("program " + link.arguments).c_str());
    for (size_t i = 1; i < words.size(); ++i)
        exec += " " + ExecWord(words[i]);
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + Value(name) + "\n";
    // A comment that only repeats the name tells the menu nothing more.
    if (!link.description.empty() && link.description != name)
        text += "Comment=" + Value(link.description) + "\n";
    text += "Exec=" + Value(exec) + "\n";
    if (!link.folder.empty()) text += "Path=" + Value(rtl_native_path(link.folder.c_str())) + "\n";
    if (!link.icon.empty()) {
        const bool theme_name = link.icon.find_first_of("/\\") == std::string::npos;
        text += "Icon=" + Value(theme_name ? link.icon : rtl_native_path(link.icon.c_str())) + "\n";
    }
    if (!link.categories.empty()) text += "Categories=" + Value(link.categories) + "\n";
    text += "Terminal=false\n";

    int err = qm::win::WriteFileAtomically(
        file,
        [&](int fd) {
            return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        },
        false);
    if (err == EEXIST) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    return err == 0 ? 0 : HRESULT_FROM_WIN32(qm::win::ErrorFromErrno(err));
}
