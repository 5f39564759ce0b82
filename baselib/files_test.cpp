// Tests of the file functions on real files in the test's private folder, and tables of the
// path texts (with the separator this system uses).
#include "baselib/files.h"

#include "baselib/alloc.h"
#include "baselib/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// dir_create makes a single level, so TMPDIR must already exist. The counter keeps the tests of
// one run in separate folders.
std::string Dir() {
    static int serial = 0;
    std::string dir = std::string(getenv("TMPDIR")) + "/files" + std::to_string(++serial);
    EXPECT_EQ(0, dir_create(dir.c_str()));
    return dir;
}

// Binary mode stores CR and LF exactly as given, which the line tests need. A failed ASSERT leaves
// this helper only; the calling test goes on.
void Write(const std::string& path, const std::string& bytes) {
    FILE* f = rtl_fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

TEST(Paths, Texts) {
    EXPECT_STREQ("c", path_tail("a/b\\c"));
    EXPECT_STREQ("", path_tail("a/b/"));
    EXPECT_EQ(nullptr, path_tail(nullptr));
    EXPECT_STREQ("", path_ext(".profile"));
    EXPECT_STREQ(".gz", path_ext("x.tar.gz"));
    EXPECT_STREQ("", path_ext("none"));
    char out[1100];
    struct Join {
        const char* first;
        const char* second;
        const char* expect;
    } joins[] = {
        {"a\\", "\\b", "a/b"},
        {"a", "b/c\\d", "a/b/c/d"},
        {"a/", "b", "a/b"},
        {"", "b", "/b"},
    };
    // Separators at the joint shrink to one and backslashes become '/'. An empty first part still
    // gets the separator, unlike in path_join_slash below, where it gives a plain "f".
    for (const Join& j : joins)
        EXPECT_STREQ(j.expect, path_join(j.first, j.second, out, 100));
    // The 5 includes the terminator, so four bytes of the first part remain.
    EXPECT_STREQ("abcd", path_join("abcdef", "x", out, 5)) << "bounded by n";
    path_join_slash(out, "dir", "f");
    EXPECT_STREQ("dir/f", out);
    path_join_slash(out, "/", "f");
    EXPECT_STREQ("/f", out);
    path_join_slash(out, "", "f");
    EXPECT_STREQ("f", out);
    EXPECT_STREQ("a/", path_with_sep("a", out));
    // A backslash at the end already counts as a separator and is kept as it is.
    EXPECT_STREQ("a\\", path_with_sep("a\\", out));
    char strip[] = "dir/";
    EXPECT_STREQ("dir", path_strip_sep(strip));
    char folder[1000], name[1000];
    path_split("a/b\\c.txt", folder, name);
    EXPECT_STREQ("a/b", folder);
    EXPECT_STREQ("c.txt", name);
    path_split_dir_slash("c.txt", folder, name);
    // A path without a folder part gives "/" here.
    EXPECT_STREQ("/", folder);
    // A drive prefix makes a path absolute even with no separator behind it.
    EXPECT_EQ(1, path_is_absolute("c:x"));
    EXPECT_EQ(1, path_is_absolute("\\x"));
    EXPECT_EQ(0, path_is_absolute("x/y"));
    EXPECT_EQ(1, path_has_dotdot("a/../b"));
    EXPECT_EQ(1, path_has_dotdot(".."));
    // Two dots count as a whole component only; "..b" is an ordinary name.
    EXPECT_EQ(0, path_has_dotdot("a/..b"));
    // Both kinds of separator compare equal in a prefix.
    EXPECT_EQ(1, path_prefix_equal("a/b\\c", "a\\b"));
    EXPECT_EQ(0, path_prefix_equal("a/b", "a/c"));
    char mixed[] = "a/b\\c";
    EXPECT_STREQ("a\\b\\c", path_to_backslashes(mixed));
    // Both functions work in place, so this one starts from the backslashes that the line above
    // has put into mixed.
    EXPECT_STREQ("a/b/c", path_to_slashes(mixed));
    char norm[] = "\\\\srv\\a//b///c";
    // The leading pair survives, and elsewhere a pair shrinks to one separator in a single pass:
    // "//" becomes "/", while "///" becomes "//".
    EXPECT_STREQ("//srv/a/b//c", path_normalise(norm, sizeof norm));
    EXPECT_STREQ("/x", path_absolute("/x", out, 100));
    const char* rel = path_absolute("rel\\f", out, 1000);
    EXPECT_EQ(out, rel);
    // The text before the last six bytes is the current folder, which differs from run to run, so
    // just the end is compared.
    EXPECT_EQ(0, strcmp(out + strlen(out) - 6, "/rel/f"));
    EXPECT_EQ('/', out[0]);
}

TEST(Files, InformationAndMissingPaths) {
    std::string dir = Dir();
    // The file is written through '/' and examined through a backslash, so the checks below also
    // show that both reach the same file.
    std::string f = dir + "\\a.txt";
    Write(dir + "/a.txt", "hello\n");
    EXPECT_EQ(6, file_size(f.c_str(), __FILE__, __LINE__));
    EXPECT_EQ(-1, file_size((dir + "/none").c_str(), __FILE__, __LINE__));
    EXPECT_EQ(0, file_size_zero((dir + "/none").c_str()));
    EXPECT_EQ(1, file_exists(f.c_str()));
    EXPECT_EQ(1, file_is_dir(dir.c_str()));
    EXPECT_EQ(0, file_is_dir(f.c_str()));
    EXPECT_EQ(-1, file_is_dir((dir + "/none").c_str()));
    EXPECT_EQ(1, path_is_file(f.c_str()));
    EXPECT_EQ(0, path_is_dir(f.c_str()));
    EXPECT_EQ(1, path_is_dir_attr(dir.c_str()));
    // A fixed time is set so that the path and the stream variants can be compared exactly.
    EXPECT_EQ(0, file_set_mtime(f.c_str(), 1100000000));
    EXPECT_EQ(1100000000, file_mtime(f.c_str()));
    EXPECT_EQ(0, file_mtime((dir + "/none").c_str()));
    FILE* open = rtl_fopen(f.c_str(), "r");
    EXPECT_EQ(6, file_size_fp(open));
    EXPECT_EQ(1100000000, file_mtime_fp(open));
    char line[100];
    EXPECT_EQ(1, file_read_line(open, line, sizeof line));
    EXPECT_STREQ("hello", line);
    // The file has one line, so the second read meets the end and gives 0.
    EXPECT_EQ(0, file_read_line(open, line, sizeof line));
    file_close(open);
    EXPECT_EQ(-1, file_size_fp(nullptr));
    int lines = 0;
    // Holds an LF end, a CR LF end and a last line without any end; all three must count.
    Write(dir + "/three", "1\n2\r\n3");
    EXPECT_EQ(1, file_count_lines((dir + "/three").c_str(), &lines));
    EXPECT_EQ(3, lines);
    EXPECT_EQ(0, file_count_lines((dir + "/none").c_str(), &lines));
    Write(dir + "/h1", "From: x\n");
    // The colon stands behind the first blank, so this line is not a header although it has one.
    Write(dir + "/h2", "no header: here\n");
    EXPECT_EQ(1, file_starts_with_header((dir + "/h1").c_str()));
    EXPECT_EQ(0, file_starts_with_header((dir + "/h2").c_str()));
    // Other programs write to the same disk meanwhile, so the free space is compared with
    // the system's own figure within 64 MB rather than exactly.
    const long long free_kb = disk_free_kb_or_fail(dir.c_str());
    const long long system_kb =
        static_cast<long long>(std::filesystem::space(dir).available / 1024);
    // Both figures are in kilobytes, and 65536 of them are the 64 MB allowed.
    EXPECT_NEAR(static_cast<double>(system_kb), static_cast<double>(free_kb), 65536.0);
    EXPECT_GT(disk_free_kb(dir.c_str()), 0);
    EXPECT_EQ(0, stat_probe("nothing"));
}

TEST(Files, WholeFiles) {
    std::string dir = Dir();
    std::string a = dir + "/a", b = dir + "/b";
    // 25000 bytes need three rounds of the copy's 10000-byte buffer (10000, 10000, 5000), so a
    // partly filled last piece is covered.
    std::string big(25000, 'q');
    big[12345] = '\n';
    Write(a, big);
    char error[400] = "";
    EXPECT_EQ(1, file_copy_binary(a.c_str(), b.c_str(), error));
    EXPECT_EQ(1, file_equal(a.c_str(), b.c_str()));
    EXPECT_EQ(0, file_copy_binary((dir + "/none").c_str(), b.c_str(), error));
    EXPECT_EQ(0, strncmp(error, "copy ", 5));
    // The reason follows "failed" directly, which marks the source as the file that did not open;
    // a target that cannot be created gives "failed fout", as checked below.
    EXPECT_NE(nullptr, strstr(error, "failed No such file"));
    EXPECT_EQ(0, file_copy_binary(a.c_str(), (dir + "/no/x").c_str(), error));
    EXPECT_NE(nullptr, strstr(error, "failed fout"));

    char* data = nullptr;
    long long length = 0;
    ASSERT_EQ(1, file_read_all(a.c_str(), &data, &length));
    EXPECT_EQ(25000, length);
    // The byte behind the contents is the added terminator, so the buffer can be used as a string.
    EXPECT_EQ(0, data[25000]);
    lib_free(data);
    // A failed read does not write to data, which still holds the pointer freed above, so there is
    // nothing to free afterwards.
    EXPECT_EQ(0, file_read_all((dir + "/none").c_str(), &data, &length));

    // Same length, and the difference is in the last byte. The comparison goes by 999 bytes, 25
    // full pieces and one of 25, so it must reach that last short piece.
    Write(b, big.substr(0, 24999) + "x");
    EXPECT_EQ(0, file_equal(a.c_str(), b.c_str()));
    Write(a, "one\ntwo\n");
    Write(b, "one\r\ntwo\r\n\r\n\n");
    // Compared in both orders, because the file that ends first is handled by a separate branch
    // for each side.
    EXPECT_EQ(1, file_equal_text(a.c_str(), b.c_str()));
    EXPECT_EQ(1, file_equal_text(b.c_str(), a.c_str()));
    // The empty line before "three" makes the comparison look past the first empty line before it
    // may call the rest empty.
    Write(b, "one\r\ntwo\r\n\nthree");
    EXPECT_EQ(0, file_equal_text(a.c_str(), b.c_str()));

    std::string tail = dir + "/tail";
    Write(a, "line1\nline2\nline3\n");
    EXPECT_EQ(1, file_copy_tail(a.c_str(), tail.c_str(), 8, 0));
    FILE* f = rtl_fopen(tail.c_str(), "rb");
    // The zeroed buffer has one byte more than is read, so it is terminated for the comparison.
    char buf[100] = {};
    fread(buf, 1, 99, f);
    fclose(f);
    EXPECT_STREQ("line3\n", buf) << "the tail starts at a line";
    EXPECT_EQ(0, file_copy_tail((dir + "/none").c_str(), tail.c_str(), 8, 0));
}

TEST(Files, ReplaceRemoveRenameCreate) {
    std::string dir = Dir();
    std::string target = dir + "/t", fresh = dir + "/t.new";
    Write(target, "old");
    Write(fresh, "new");
    char error[300] = "";
    EXPECT_EQ(1, file_replace(target.c_str(), fresh.c_str(), error, sizeof error));
    EXPECT_EQ(3, file_size_zero(target.c_str()));
    EXPECT_EQ(0, file_exists(fresh.c_str()));
    // The first replace has used up fresh, so the rename has no source now.
    EXPECT_EQ(0, file_replace(target.c_str(), fresh.c_str(), error, sizeof error));
    EXPECT_EQ(0, strncmp(error, "Failed to rename (", 18)) << error;
    EXPECT_EQ(1, file_exists(target.c_str())) << "a failed replace keeps the good file";
    Write(fresh, "n");
    // fresh exists again, so the folder in the way is the sole cause of this failure.
    EXPECT_EQ(0, file_replace(dir.c_str(), fresh.c_str(), error, sizeof error));
    EXPECT_EQ(0, strncmp(error, "Failed to remove (", 18)) << error;

    // The wanted state, no such file, already holds, so this is success without any waiting.
    EXPECT_EQ(0, file_remove_retry((dir + "/never").c_str()));
    EXPECT_EQ(0, file_remove_retry(fresh.c_str()));
    EXPECT_EQ(0, file_exists(fresh.c_str()));
    EXPECT_EQ(0, file_rename_retry(target.c_str(), (dir + "\\moved").c_str()));
    // target was moved away by the line above; a missing source gives 1 at once and does not spend
    // the retry time.
    EXPECT_EQ(1, file_rename_retry(target.c_str(), (dir + "/x").c_str()));

    EXPECT_EQ(1, file_create_empty((dir + "/empty").c_str()));
    EXPECT_EQ(0, file_size_zero((dir + "/empty").c_str()));
    EXPECT_EQ(1, file_touch_x((dir + "/x").c_str()));
    EXPECT_EQ(1, file_size_zero((dir + "/x").c_str()));
    // Neither p nor q exists, so the first open fails and the second succeeds once both folders
    // are made.
    FILE* deep = file_open_mkdir((dir + "\\p\\q\\f.txt").c_str(), "w", 0755);
    ASSERT_NE(nullptr, deep);
    file_close(deep);
    EXPECT_EQ(1, path_is_dir((dir + "/p/q").c_str()));

    // 'c' is accepted without effect and the unknown 'q' ends the scan, so the file opens with
    // "wb".
    FILE* f = file_open_noinherit((dir + "/ni").c_str(), "wbcq");
    ASSERT_NE(nullptr, f);
    fputs("a\n", f);
    file_close(f);
    EXPECT_EQ(2, file_size_zero((dir + "/ni").c_str())) << "binary: no CR added";
    EXPECT_EQ(nullptr, file_open_noinherit((dir + "/ni").c_str(), "x"));
    // The mode carries a file type bit above the low nine, which file_chmod masks off, leaving
    // 0600.
    EXPECT_EQ(0, file_chmod((dir + "/ni").c_str(), 0100600));
}

TEST(Files, AFolderPathLongerThanTheRoomCreatesNothing) {
    const std::string dir = Dir();
    // Components of 100 bytes: cut at 999 bytes, the path would end inside a component, a
    // folder of a cut name.
    std::string path = dir;
    // A round adds exactly 100 bytes, so the path ends between 1000 and 1099 bytes, beyond the
    // limit of 999.
    while (path.size() < 1000)
        path += "/" + std::string(99, 'c');
    ASSERT_GT(path.size(), 999u);
    const std::string cut = path.substr(0, 999);
    // If the cut fell right behind a separator, the cut path would name a folder of the full path
    // and the checks below would prove nothing.
    ASSERT_NE('/', cut.back());
    EXPECT_EQ(0, dir_create_path(path.c_str(), 0));
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(0, dir_create_parents((path + "/file").c_str(), 0));
    EXPECT_FALSE(fs::exists(cut));
    // A path of 999 bytes is made whole.
    const std::string fits =
        cut.substr(0, cut.rfind('/')) + "/" + std::string(999 - cut.rfind('/') - 1, 'w');
    // The last component is replaced by as many 'w' as bring the path to the limit itself, so this
    // checks that 999 is still accepted.
    ASSERT_EQ(999u, fits.size());
    EXPECT_EQ(1, dir_create_path(fits.c_str(), 0));
    EXPECT_TRUE(fs::is_directory(fits));
}

TEST(Files, FoldersAndModes) {
    std::string dir = Dir();
    EXPECT_EQ(0, dir_create(dir.c_str())) << "an existing folder is success";
    // The parent "no" is missing, and dir_create makes one level; dir_create_path below is the one
    // that makes them all.
    EXPECT_EQ(-1, dir_create((dir + "/no/such").c_str()));
    EXPECT_EQ(1, dir_create_path((dir + "\\x\\y/z").c_str(), 0));
    EXPECT_EQ(1, path_is_dir((dir + "/x/y/z").c_str()));
    EXPECT_EQ(1, dir_create_parents((dir + "/m/n/file").c_str(), 0));
    EXPECT_EQ(1, path_is_dir((dir + "/m/n").c_str()));
    EXPECT_EQ(0, file_exists((dir + "/m/n/file").c_str()));
    // A path of one byte is below the minimum of two and gives 0.
    EXPECT_EQ(0, dir_create_path("a", 0));
    char old[200], now[200];
    dir_current(old);
    EXPECT_EQ(0, dir_change(dir.c_str()));
    dir_current(now);
    // dir_current has room for 100 bytes with the terminator, so a long temporary folder must give
    // an empty text and not a cut one.
    EXPECT_EQ(dir.size() < 100 ? dir : std::string(), now);
    // The working folder holds for the whole process, so it is put back for the tests that follow.
    dir_change(old);

    // The rows cover what wins over what: a link over a folder with both flags set, 's' and 't'
    // over 'x', and 's' where no 'x' is set.
    struct Case {
        unsigned mode;
        int dir;
        int link;
        const char* text;
    } cases[] = {{0755, 1, 0, "drwxr-xr-x"},  {0644, 0, 0, "-rw-r--r--"},
                 {0777, 1, 1, "lrwxrwxrwx"},  {04755, 0, 0, "-rwsr-xr-x"},
                 {02000, 0, 0, "------s---"}, {01777, 1, 0, "drwxrwxrwt"}};
    char out[11];
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, mode_text(c.mode, c.dir, c.link, out));
}

} // namespace
