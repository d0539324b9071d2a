// Helpers shared by the kernel's tests.
#ifndef KERNEL_TEST_UTIL_H
#define KERNEL_TEST_UTIL_H

#include "win32.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/pellora-kernel-test-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~ScratchFolder()
    {
        if (!path_.empty()) {
            std::string cmd = "rm -rf '" + path_ + "'";
            if (system(cmd.c_str()) != 0) {
            }
        }
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFileText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool FileExists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Reads the whole file behind a handle from the start.
inline std::string ReadHandle(HANDLE h)
{
    SetFilePointer(h, 0, NULL, FILE_BEGIN);
    std::string out;
    char buf[256];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, NULL) && n > 0)
        out.append(buf, n);
    return out;
}

#endif
