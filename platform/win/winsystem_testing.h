// Shared pieces of the system layer's tests: a fresh temporary folder per test and small
// file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::win::test {

// A fresh folder under TMPDIR, removed with its contents at the end of the test.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "win.XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A small empty file system mounted read-only on an existing folder while the object lives,
// so that a test sees writes there refused even when it runs as root. Mounting needs root:
// without it Mounted() is false and the test skips what needs it.
class ReadOnlyMount {
  public:
    explicit ReadOnlyMount(const std::string& folder) : folder_(folder) {
        mounted_ = mount("quillmate-read-only-test", folder.c_str(), "tmpfs", MS_RDONLY,
                         "size=64k") == 0;
    }
    ~ReadOnlyMount() {
        if (mounted_) umount(folder_.c_str());
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// A named pipe at path with its writing end held open by the test: a copy that reads it waits
// at each block until the test writes the next, so the test decides when the copy moves on.
class TestPipe {
  public:
    explicit TestPipe(const std::string& path) : path_(path) {
        if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR);
    }
    ~TestPipe() {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;
    bool Ready() const { return fd_ >= 0; }
    bool Write(const std::string& bytes) {
        return fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) ==
                               static_cast<ssize_t>(bytes.size());
    }

  private:
    std::string path_;
    int fd_ = -1;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace qm::win::test
