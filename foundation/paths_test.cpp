// The program folder and the path text helpers, as tables of cases; the folder listing on a
// real folder tree.
#include "foundation/paths.h"

#include "platform/rtl/paths.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Copies the texts into standard strings so that the listing test can sort, search and compare
// them with the standard algorithms, keeping the list's order.
std::vector<std::string> Items(const AList<AnsiString>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); i++)
        out.push_back(list.Item(i).c_str());
    return out;
}

// The folder keeps its inner separators as they are and only the last one is replaced:
// "C:\Programs\Tool\tool.exe" gives "C:\Programs\Tool/", with backslashes inside and '/' at the
// end.
TEST(Paths, ProgramFolderAndName) {
    struct Case {
        const char* program;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\Programs\\Tool\\tool.exe", "C:\\Programs\\Tool/", "tool.exe"},
        {"C:/x/p.exe", "C:/x/", "p.exe"},
        {"/opt/quillmate/quillmate", "/opt/quillmate/", "quillmate"},
        {"p.exe", "", "p.exe"},
        {"/p", "", "/p"}, // the first character is never taken for a separator
    };
    for (const Case& c : cases) {
        // SplitProgramPath is given no buffer sizes, so every path added to the table must fit in
        // 100 bytes with its terminating zero.
        char folder[100];
        char name[100];
        SplitProgramPath(c.program, folder, name);
        EXPECT_STREQ(folder, c.folder) << c.program;
        EXPECT_STREQ(name, c.name) << c.program;
    }
}

TEST(Paths, FilesBesideTheProgram) {
    std::string program = rtl_program_path();
    // Works out the expected folder independently of GetPath. Without a '/', rfind gives npos and
    // adding 1 wraps to 0, so the folder is empty and the whole path is the name, as the header
    // promises.
    std::string folder = program.substr(0, program.rfind('/') + 1);
    EXPECT_EQ(std::string(GetPath().c_str()), folder);
    EXPECT_EQ(std::string(GetExe().c_str()), program.substr(folder.size()));
    EXPECT_EQ(std::string(PathFile("log.txt").c_str()), folder + "log.txt");
    char f[1000];
    char n[1000];
    GetPathAndExe(f, n);
    // The two halves must join to the program's path again, which also shows that the '/' belongs
    // to the folder and is not lost between them.
    EXPECT_EQ(std::string(f) + n, program);
}

TEST(Paths, FolderAndNameOfAPath) {
    // Both results are reused from case to case, so an empty one also shows that PathSplit
    // overwrites the old text: "file.txt" must clear the "dir\sub" left by the case before it.
    AnsiString folder, name;
    struct Split {
        const char* path;
        const char* folder;
        const char* name;
    } splits[] = {{"dir\\sub/file.txt", "dir\\sub", "file.txt"},
                  {"file.txt", "", "file.txt"},
                  {"/file", "", "file"},
                  {"a/b/", "a/b", ""}};
    for (const Split& s : splits) {
        PathSplit(s.path, folder, name);
        EXPECT_STREQ(folder.c_str(), s.folder) << s.path;
        EXPECT_STREQ(name.c_str(), s.name) << s.path;
        // lib_dir must agree with the folder half of PathSplit. For "/file" both are empty, just
        // as for "file.txt", so the folder alone does not tell a root path from a bare name.
        EXPECT_STREQ(lib_dir(s.path).c_str(), s.folder) << s.path;
    }

    // These are arrays and not literals because lib_file_name takes a writable char* and returns a
    // pointer into that same text.
    char path[] = "a\\b/c\\d";
    EXPECT_STREQ(lib_file_name(path), "d");
    char trailing[] = "a/b/";
    EXPECT_STREQ(lib_file_name(trailing), "");
    char bare[] = "name";
    // Compares addresses, not texts: the result must be the start of the given buffer itself, not
    // an equal copy.
    EXPECT_EQ(lib_file_name(bare), bare);

    // Here the trailing separator is passed over because nothing follows it, so "a/b/" gives "b/",
    // while lib_file_name above gives the empty tail for the same path.
    EXPECT_STREQ(LibFileNameOnly("a/b/").c_str(), "b/");
    EXPECT_STREQ(LibFileNameOnly("a\\b\\c.txt").c_str(), "c.txt");
    EXPECT_STREQ(LibFileNameOnly("plain").c_str(), "plain");

    // The later of the two separators wins, whatever the order of the arguments: the '/' is at 2
    // and the '\' at 4, counted from 1.
    EXPECT_EQ(LastPos("a/b\\c", '\\', '/'), 4);
    EXPECT_EQ(LastPos("abc", '\\', '/'), -1);
}

// A file directly under a drive gets "C:\" even when the path was written "C:/file", whereas other
// folders come back without a trailing separator and with their own separators unchanged.
TEST(Paths, FolderPart) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {{"C:\\dir\\file", "C:\\dir"},
                 {"C:\\file", "C:\\"},
                 {"C:/file", "C:\\"},
                 {"file", ""},
                 {"\\file", ""},
                 {"a/b/", "a"},
                 {"/srv/data/x", "/srv/data"}};
    for (const Case& c : cases)
        EXPECT_STREQ(LibPathNameOnly(c.path).c_str(), c.folder) << c.path;
}

// A drive root is recognised by its length of 3, so "C:\" keeps its separator while the 4
// characters of "ab:\" are cut to "ab:". Adding never changes a separator already there; a new one
// is '/', so "C:\dir" becomes the mixed "C:\dir/".
TEST(Paths, Separators) {
    struct Case {
        const char* path;
        const char* removed;
        const char* added;
    } cases[] = {{"C:\\", "C:\\", "C:\\"},
                 {"C:/", "C:/", "C:/"},
                 {"dir\\", "dir", "dir\\"},
                 {"/", "/", "/"},
                 {"ab:\\", "ab:", "ab:\\"},
                 {"C:\\dir", "C:\\dir", "C:\\dir/"},
                 {"", "", ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(LibRemoveTrailingPathSep(c.path).c_str(), c.removed) << c.path;
        EXPECT_STREQ(LibAddTrailingPathSep(c.path).c_str(), c.added) << c.path;
    }
    EXPECT_STREQ(LibPathNameCombine("", "n").c_str(), "n");
    EXPECT_STREQ(LibPathNameCombine("d", "n").c_str(), "d/n");
    EXPECT_STREQ(LibPathNameCombine("d\\", "n").c_str(), "d\\n");

    EXPECT_STREQ(ToForwardSlash("a\\b/c\\").c_str(), "a/b/c/");
    EXPECT_STREQ(ToBackSlash("a\\b/c/").c_str(), "a\\b\\c\\");
    // to_forward_slash changes the text it is given, so it needs an array of its own, unlike the
    // two AnsiString functions above that return a copy.
    char text[] = "x\\y\\z";
    EXPECT_STREQ(to_forward_slash(text), "x/y/z");

    EXPECT_STREQ(LibFirstFolderName("Pictures/2004/a.jpg").c_str(), "Pictures/");
    EXPECT_STREQ(LibFirstFolderName("Private\\notes\\a.txt").c_str(), "Private/");
    EXPECT_STREQ(LibFirstFolderName("a.txt").c_str(), "a.txt");
}

// The returned flag is what separates "x." from "readme": both give an empty bare extension, but
// only the first has a '.'. LibGetExtension shows the same difference by keeping the '.' in its
// result.
TEST(Paths, Extensions) {
    struct Case {
        const char* name;
        const char* extension;
        const char* base;
        const char* bare;
        bool found;
    } cases[] = {{"archive.tar.gz", ".gz", "archive.tar", "gz", true},
                 {"readme", "", "readme", "", false},
                 {".profile", ".profile", "", "profile", true},
                 {"a.b/c", ".b/c", "a", "b/c", true},
                 {"", "", "", "", false},
                 {"x.", ".", "x", "", true}};
    for (const Case& c : cases) {
        EXPECT_STREQ(LibGetExtension(c.name).c_str(), c.extension) << c.name;
        AnsiString base, extension;
        EXPECT_EQ(LibSplitNameExtension(c.name, base, extension), c.found) << c.name;
        EXPECT_STREQ(base.c_str(), c.base) << c.name;
        EXPECT_STREQ(extension.c_str(), c.bare) << c.name;
    }
}

// An empty prefix counts as no match here, the opposite of LibStartsWith, which accepts it; the
// two cannot be exchanged where the prefix may be empty.
TEST(Paths, PrefixTests) {
    EXPECT_EQ(strncmp_strlen("XCAL user", "XCAL"), 0);
    EXPECT_NE(strncmp_strlen("XCAL user", "xcal"), 0);
    EXPECT_EQ(strncmp_strlen("XCAL user", ""), 1);
    EXPECT_EQ(strnicmp_strlen("XCAL user", "xcal"), 0);
    EXPECT_NE(strnicmp_strlen("XC", "xcal"), 0);
    EXPECT_EQ(strnicmp_strlen("abc", ""), 1);
}

TEST(Paths, FolderListing) {
    namespace fs = std::filesystem;
    fs::path top = fs::path(std::getenv("TMPDIR")) / "folders";
    // create_directories makes the missing parents and accepts folders that already exist, so a
    // tree left by an earlier run does no harm.
    fs::create_directories(top / "A" / "A1");
    fs::create_directories(top / "B");
    // The unnamed stream is closed at the end of this statement. The plain file is there to show
    // that the listing leaves files out.
    std::ofstream(top / "f") << "file";

    std::vector<std::string> flat = Items(GetFolderList(top.c_str(), false));
    // Sorted because the order of the folders on disk is not fixed, and only the set of names
    // matters here.
    std::sort(flat.begin(), flat.end());
    EXPECT_EQ(flat, (std::vector<std::string>{"A", "B"}));

    // This list is deliberately left unsorted: the position of "A\A1" directly behind "A" is what
    // is tested, while "B" may come before or after the pair.
    std::vector<std::string> deep = Items(GetFolderList(top.c_str(), true));
    ASSERT_EQ(deep.size(), 3u);
    auto a = std::find(deep.begin(), deep.end(), "A");
    ASSERT_NE(a, deep.end());
    EXPECT_EQ(*(a + 1), "A\\A1"); // everything below a folder comes right after it
    EXPECT_NE(std::find(deep.begin(), deep.end(), "B"), deep.end());

    EXPECT_EQ(GetFolderList((top / "missing").c_str(), true).Count(), 0);
}

// The callback receives only the text, so the lines are collected in a variable outside the test;
// it has to be cleared before each printing.
std::vector<std::string> g_trace_lines;
void CollectTraceLine(const char* text) {
    g_trace_lines.push_back(text);
}

// The character helpers run once per character of a path: they must not fill the ring of
// function entries that a crash report shows, nor cost an entry each.
TEST(Paths, CharacterHelpersLeaveNoEntriesInTheTrace) {
    // Forty folders and a file name make 361 characters with 41 separators, so a helper that left
    // an entry per character would go far beyond the few lines allowed below.
    std::string path = "C:";
    for (int i = 0; i < 40; i++)
        path += "\\folder" + std::to_string(i);
    path += "\\name.txt";
    // The order matters: tracing starts before the two calls and is printed before fmsg_free. The
    // checks can follow that because the lines were copied.
    fmsg_init(250);
    EXPECT_EQ(LibFileNameOnly(path.c_str()), "name.txt");
    EXPECT_EQ(LibRemoveTrailingPathSep((path + "\\").c_str()), path.c_str());
    g_trace_lines.clear();
    fmsg_print(CollectTraceLine);
    fmsg_free();
    // The two "Finished at" texts, then one entry per traced call made above.
    ASSERT_GE(g_trace_lines.size(), 4u);
    // Two closing texts and at most six entries, which leaves room for a few traced calls made
    // inside the two functions but not for one per character.
    EXPECT_LE(g_trace_lines.size(), 2u + 6u);
    for (const std::string& line : g_trace_lines)
        EXPECT_EQ(line.find("IsSep"), std::string::npos) << line;
    // Index 1 can be read because ASSERT_GE above has already ended the test if there were fewer
    // than four lines.
    EXPECT_NE(g_trace_lines[1].find("LibFileNameOnly"), std::string::npos) << g_trace_lines[1];
}

} // namespace
