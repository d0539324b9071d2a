// Probes for tests of saves and temporary files. While a FileSizeLimit
// lives, files of this process may not grow past a given size: writes
// beyond it fail with EFBIG (the signal that would end the process is
// ignored), as on a full disk part-way through a save.
#ifndef PELLORA_TESTS_FILEPROBE_H
#define PELLORA_TESTS_FILEPROBE_H

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit saved_;
    void (*oldHandler_)(int);
};

// The names in a folder, "." and ".." left out, in no set order.
inline std::vector<std::string> FolderNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

#endif
