// Content types of attachments (see contenttype.h).
//
// The default is written within the caller's size as the table entries are, so a buffer
// smaller than 1,000 bytes is never overrun.
#include "foundation/contenttype.h"

#include <cstring>

#include "baselib/bounded.h"
#include "baselib/text.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

constexpr const char* kDefaultType = "application/octet-stream";
constexpr int kNameLimit = 999;

struct ContentTypeRow {
    const char* extension;
    bool exact; // the extension must equal the text, not only begin with it
    const char* type;
};

// Tested in this order; a later match replaces an earlier one.
const ContentTypeRow kTable[] = {
    {".h", true, "text/plain"},
    {".c", true, "text/plain"},
    {".log", false, "text/plain"},
    {".ini", false, "text/plain"},
    {".conf", false, "text/plain"},
    {".cpp", false, "text/plain"},
    {".pas", false, "text/plain"},
    {".js", false, "application/octet-stream"},
    {".jpg", false, "image/JPEG"},
    {".jpeg", false, "image/JPEG"},
    {".bmp", false, "image/x-xbitmap"},
    {".gif", false, "image/gif"},
    {".exe", false, "application/octet-stream"},
    {".doc", false, "application/octet-stream"},
    {".zip", false, "application/x-zip-compressed"},
    {".xls", false, "application/octet-stream"},
    {".mpg", false, "video/mpeg"},
    {".mpeg", false, "video/mpeg"},
    {".txt", false, "text/plain"},
    {".htm", false, "text/html"},
    {".html", false, "text/html"},
    {".wav", false, "audio/x-wav"},
};

} // namespace

char* lib_content_type(const char* name, char* type, int size) {
    QM_TRACE();
    char lowered[kNameLimit + 1];
    text_lower(ncpy(lowered, name, kNameLimit));
    dmsg("lib_content_type(%s)\n", name);
    ncpy(type, kDefaultType, size - 1);
    const char* extension = std::strrchr(lowered, '.');
    if (!extension) return type;
    for (const ContentTypeRow& row : kTable) {
        const bool match = row.exact ? std::strcmp(extension, row.extension) == 0
                                     : std::strstr(extension, row.extension) != nullptr;
        if (match) ncpy(type, row.type, size - 1);
    }
    return type;
}

AnsiString LibContentType(AnsiString name) {
    QM_TRACE();
    char type[1000];
    return AnsiString(lib_content_type(name.c_str(), type, 999));
}
