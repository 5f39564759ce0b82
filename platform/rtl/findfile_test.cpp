// Tests of the folder searches on real folders: the wildcard rules of the API,
// the entry records and the handles.
#include "platform/rtl/findfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Makes a fresh folder per call within a run, because the serial number goes up, and returns its
// path. TMPDIR must be set: getenv gives null otherwise, which cannot be made into a path.
std::string MakeTree() {
    static int serial = 0;
    fs::path dir = fs::path(getenv("TMPDIR")) / ("find" + std::to_string(++serial));
    fs::create_directories(dir / "Sub");
    fs::create_directories(dir / "other.d");
    // A file's content is its own name, so its size is the length of the name in bytes: "a.txt"
    // holds 5.
    for (const char* name :
         {"a.txt", "B.TXT", "a.txt.bak", "abc", "ac", ".hidden", "noext", "caf\xc3\xa9.txt"}) {
        std::ofstream(dir / name) << name;
    }
    return dir.string();
}

// Runs a whole search and returns the names in the order found. A failed first call gives an empty
// list whatever the reason, so an expected empty result does not tell "no match" from an
// unreadable folder.
std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> out;
    rtl_finddata_t data;
    std::intptr_t h = rtl_findfirst(pattern.c_str(), &data);
    if (h == -1) return out;
    EXPECT_NE(0, h);
    do {
        out.push_back(data.name);
    } while (rtl_findnext(h, &data) == 0);
    // The loop ends on any failure; ENOENT shows that the entries ran out rather than that the
    // handle was refused. It is read before rtl_findclose, which may set errno too.
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(0, rtl_findclose(h));
    return out;
}

using V = std::vector<std::string>;

TEST(RtlFind, WildcardRulesOfTheApi) {
    std::string dir = MakeTree();
    struct Case {
        std::string wild;
        V names;
    } cases[] = {
        {"*.txt", {"a.txt", "B.TXT", "caf\xc3\xa9.txt"}},
        {"A.TXT", {"a.txt"}},
        {"a?c", {"abc"}},
        {"a*c", {"abc", "ac"}},
        {"?", {"."}},
        {"*.*",
         {".", "..", ".hidden", "a.txt", "a.txt.bak", "abc", "ac", "B.TXT", "caf\xc3\xa9.txt",
          "noext", "other.d", "Sub"}},
        {"sub", {"Sub"}},
        {"CAF\xc3\x89*", {"caf\xc3\xa9.txt"}},
        {"caf?.txt", {"caf\xc3\xa9.txt"}},
        {"*.d", {"other.d"}},
        {"nothing*", {}},
    };
    // The lists are compared in order, so a case checks sorting as well as matching. For "?" the
    // result is "." alone, since ".." and the other names are longer than one character.
    for (const Case& c : cases) {
        EXPECT_EQ(c.names, Names(dir + "/" + c.wild)) << c.wild;
        EXPECT_EQ(c.names, Names(dir + "\\" + c.wild)) << c.wild;
    }
}

TEST(RtlFind, NamesComeInTheOrderOfTheirFoldedFormsThenOfTheirBytes) {
    static int serial = 0;
    fs::path dir = fs::path(getenv("TMPDIR")) / ("order" + std::to_string(++serial));
    fs::create_directories(dir);
    // Written out of order; "\xc3\x89" and "\xc3\xa9" are capital and small e acute, and
    // "\xff" is a byte that starts no character.
    for (const char* name : {"c", "b", "\xc3\xa9", "a", "B", "\xff", "A", "\xc3\x89", "ab"})
        std::ofstream(dir / name) << name;
    // "A" and "a" fold alike, so their bytes decide: 0x41 before 0x61. The two accented names also
    // tie, and 0x89 comes before 0xA9. The stray byte 0xFF is kept as 0x110000 + 0xFF, above all
    // Unicode characters, and so comes last.
    EXPECT_EQ(V({".", "..", "A", "a", "ab", "B", "b", "c", "\xc3\x89", "\xc3\xa9", "\xff"}),
              Names((dir / "*").string()));
    EXPECT_EQ(V({"B", "b"}), Names((dir / "b").string()));
}

TEST(RtlFind, EntryRecordsCarryAttributesSizeAndTimes) {
    std::string dir = MakeTree();
    // Takes away the owner's write bit. The record is made from the mode bits, not from an access
    // check, so the result is the same when the tests run as root.
    chmod((dir + "/abc").c_str(), 0444);
    std::map<std::string, rtl_finddata_t> found;
    rtl_finddata_t data;
    std::intptr_t h = rtl_findfirst((dir + "/*").c_str(), &data);
    ASSERT_NE(-1, h);
    do {
        found[data.name] = data;
    } while (rtl_findnext(h, &data) == 0);
    rtl_findclose(h);

    EXPECT_EQ(RTL_A_SUBDIR, found["Sub"].attrib & RTL_A_SUBDIR);
    EXPECT_EQ(0u, found["Sub"].size);
    // Looking up a name that was not found would add a zeroed record, which passes this check; the
    // size check after it rules that out.
    EXPECT_EQ(0u, found["a.txt"].attrib);
    EXPECT_EQ(5u, found["a.txt"].size);
    EXPECT_EQ(RTL_A_HIDDEN, found[".hidden"].attrib);
    // Equality, not a masked test: "." starts with a dot but must not count as hidden.
    EXPECT_EQ(RTL_A_SUBDIR, found["."].attrib);
    EXPECT_EQ(RTL_A_RDONLY, found["abc"].attrib);
    struct stat st;
    ASSERT_EQ(0, stat((dir + "/a.txt").c_str(), &st));
    EXPECT_EQ(st.st_mtime, found["a.txt"].time_write);
    EXPECT_EQ(st.st_atime, found["a.txt"].time_access);
    EXPECT_NE(0, found["a.txt"].time_create);
}

TEST(RtlFind, FailuresAndHandles) {
    std::string dir = MakeTree();
    rtl_finddata_t data{};
    // A marker that shows whether failed searches leave the caller's record alone.
    data.name[0] = 'x';
    errno = 0;
    EXPECT_EQ(-1, rtl_findfirst((dir + "/missing/*").c_str(), &data));
    EXPECT_EQ(ENOENT, errno);
    // A pattern ending in a separator has an empty wildcard, so the folder is not opened and the
    // search fails.
    EXPECT_EQ(-1, rtl_findfirst((dir + "/").c_str(), &data));
    EXPECT_EQ('x', data.name[0]);
    EXPECT_EQ(-1, rtl_findfirst(nullptr, &data));
    EXPECT_EQ(EINVAL, errno);

    // Two searches at once keep their own places; a closed handle is unknown afterwards.
    std::intptr_t one = rtl_findfirst((dir + "/a*").c_str(), &data);
    std::intptr_t two = rtl_findfirst((dir + "/a*").c_str(), &data);
    ASSERT_NE(-1, one);
    ASSERT_NE(-1, two);
    EXPECT_NE(one, two);
    // "a*" gives a.txt, a.txt.bak, abc, ac in that order. The first call already delivered a.txt,
    // so the next entry is a.txt.bak.
    EXPECT_EQ(0, rtl_findnext(one, &data));
    EXPECT_STREQ("a.txt.bak", data.name);
    EXPECT_EQ(0, rtl_findclose(one));
    EXPECT_EQ(-1, rtl_findnext(one, &data));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, rtl_findclose(one));
    // Search two still stands at its second entry, although search one moved on and was closed.
    EXPECT_EQ(0, rtl_findnext(two, &data));
    EXPECT_STREQ("a.txt.bak", data.name);
    EXPECT_EQ(0, rtl_findclose(two));
}

TEST(RtlFind, PatternWithoutFolderSearchesTheCurrentFolder) {
    std::string dir = MakeTree();
    fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back below for the tests that
    // follow.
    fs::current_path(dir);
    EXPECT_EQ(V({"noext"}), Names("noe*"));
    fs::current_path(before);
}

} // namespace

// A sparse file of 5 GiB and a time past 2038: the whole values come through the 64-bit
// records, and the API's records hold the largest values they can.
TEST(RtlFind, WholeSizesAndTimesAndWhyAFolderCannotBeRead) {
    std::string dir = MakeTree();
    const std::string big = dir + "/big.bin";
    // The LL suffix keeps the shift in 64 bits; 5368709120 does not fit in an int and is above the
    // 0xFFFFFFFF limit of the narrow record.
    const long long five_gib = 5LL << 30;
    std::ofstream(big).close();
    fs::resize_file(big, static_cast<std::uintmax_t>(five_gib));
    const long long year_2100 = 4102444800LL;
    struct timespec times[2] = {{year_2100, 0}, {year_2100, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, big.c_str(), times, 0));

    rtl_finddata64_t whole{};
    std::intptr_t h = rtl_findfirst64((dir + "/big.*").c_str(), &whole);
    ASSERT_NE(-1, h);
    EXPECT_STREQ("big.bin", whole.name);
    EXPECT_EQ(five_gib, whole.size);
    EXPECT_EQ(year_2100, whole.time_write);
    rtl_findclose(h);

    rtl_finddata_t narrow{};
    h = rtl_findfirst((dir + "/big.*").c_str(), &narrow);
    ASSERT_NE(-1, h);
    EXPECT_EQ(0xFFFFFFFFu, narrow.size);
    // 4102444800 is above 2147483647, so the time is held at that maximum instead of wrapping to a
    // negative value.
    EXPECT_EQ(0x7FFFFFFF, narrow.time_write);
    rtl_findclose(h);

    errno = 0;
    EXPECT_EQ(-1, rtl_findfirst64((dir + "/a.txt/*").c_str(), &whole));
    EXPECT_EQ(ENOTDIR, errno);
    std::string deep = dir;
    // The added folder names are short enough one by one; it is the total length, past the
    // system's 4096-byte path limit, that is refused. None of them needs to exist.
    while (deep.size() < 5000)
        deep += "/long-folder-name";
    EXPECT_EQ(-1, rtl_findfirst64((deep + "/*").c_str(), &whole));
    EXPECT_EQ(ENAMETOOLONG, errno);
}
