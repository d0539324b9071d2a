// FindFirstFile, FindNextFile and FindClose with the Windows wildcard
// rules: "*" and "?" without regard to ASCII case, "*.*" matching every
// name, a trailing ".*" also matching names without a dot. Entries come
// in name order ("." and ".." first, as the system lists them).
#include "kernel/kernel_private.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>

#include <algorithm>

namespace {

// Runs a directory search as a snapshot: FindFirstFile reads the whole folder, sorts the names,
// filters them and stores finished records in a KFind behind a handle. FindNextFile then only
// advances an index through those records, so files created or deleted later don't change a
// running search. Matching is done on code page 1252 names, while the file system is asked with
// the original UTF-8 names. FindClose drops the table's reference to the snapshot.
struct KFind : KObject {
    KFind() : KObject(KindFind) {}
    std::vector<WIN32_FIND_DATA> entries;
    size_t next = 0;
};

// Bytes of 0x80 and above pass unchanged, so accented letters match only in the same case.
int Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Only the latest star needs remembering: on a mismatch it swallows one more character and the
// rest is retried. "*ab" on "aab" fails at the second "a", restarts with "ab" one character later
// and matches.
bool Match(const char *pattern, const char *name)
{
    // Iterative "*" matching with one back-track point.
    const char *starP = nullptr, *starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern == '?' || Fold((unsigned char)*pattern) == Fold((unsigned char)*name)) {
            pattern++;
            name++;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        pattern++;
    return *pattern == 0;
}

} // namespace

bool PlatformWildcardMatch(const char *pattern, const char *name)
{
    std::string p = pattern;
    if (p == "*.*")
        return true;
    if (Match(p.c_str(), name))
        return true;
    // "NAME.*" also finds "NAME"; "*." finds the names without a dot.
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && !strchr(name, '.'))
        return Match(p.substr(0, p.size() - 2).c_str(), name);
    // "*." on "README" is retried as "*" and matches; "a.txt" has a dot and stays out.
    if (p.size() >= 1 && p.back() == '.' && !strchr(name, '.'))
        return Match(p.substr(0, p.size() - 1).c_str(), name);
    return false;
}

static void Fill(WIN32_FIND_DATA *fd, const std::string &name, const std::string &linuxPath, const struct stat &st)
{
    memset(fd, 0, sizeof *fd);
    fd->dwFileAttributes = KernelAttributesOf(linuxPath, st);
    // Linux ctime also moves on a chmod or rename, so the earlier of it and the write time stands
    // in for creation.
    const struct timespec &born = st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim;
    fd->ftCreationTime = ToFileTime(FileTimeFromUnix(born.tv_sec, born.tv_nsec));
    fd->ftLastAccessTime = ToFileTime(FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec));
    fd->ftLastWriteTime = ToFileTime(FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    if (!S_ISDIR(st.st_mode)) {
        // A size of 5 GiB, 0x140000000, gives high 1 and low 0x40000000. Folders keep the zeros
        // from memset.
        fd->nFileSizeHigh = (DWORD)((ULONGLONG)st.st_size >> 32);
        fd->nFileSizeLow = (DWORD)st.st_size;
    }
    snprintf(fd->cFileName, sizeof fd->cFileName, "%s", name.c_str());
}

HANDLE WINAPI FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string spec = lpFileName;
    size_t sep = spec.find_last_of("\\/");
    std::string folder = sep == std::string::npos ? "" : spec.substr(0, sep + 1);
    std::string pattern = sep == std::string::npos ? spec : spec.substr(sep + 1);
    // A drive without a separator: "C:*.txt" splits into "C:" and "*.txt".
    if (folder.empty() && spec.size() >= 2 && spec[1] == ':') {
        folder = spec.substr(0, 2);
        pattern = spec.substr(2);
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string dir = folder.empty() ? "." : PlatformResolvePath(folder.c_str());
    DIR *d = opendir(dir.c_str());
    if (!d) {
        SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND : PlatformErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (dir.back() != '/')
        dir += '/';
    auto find = std::make_shared<KFind>();
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order. The byte comparison breaks ties between names differing only in
    // case.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    for (const std::string &utf8 : names) {
        std::string name = PlatformUtf8ToCp1252(utf8.c_str());
        if (name.size() >= MAX_PATH || !PlatformWildcardMatch(pattern.c_str(), name.c_str()))
            continue;
        struct stat st;
        std::string full = dir + utf8;
        // lstat keeps links whose target is missing; an entry that vanished since readdir fails
        // both calls and is skipped.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0)
            continue;
        WIN32_FIND_DATA fd;
        Fill(&fd, name, full, st);
        find->entries.push_back(fd);
    }
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    // Entry 0 has already been handed to the caller.
    find->next = 1;
    HANDLE h = HandleInsert(find);
    // HandleInsert reports failure as NULL, but callers of this function test for
    // INVALID_HANDLE_VALUE.
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData)
{
    // The kind check makes the cast valid, and the reference keeps the snapshot alive if another
    // thread closes the handle meanwhile.
    auto find = std::static_pointer_cast<KFind>(HandleGetKind(hFindFile, KindFind));
    if (!find)
        return FALSE;
    DispatchLock d;  // one search may be read from two threads
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
    // Without this check CloseHandle would close handles of other kinds and return TRUE for
    // INVALID_HANDLE_VALUE, which equals PSEUDO_PROCESS.
    if (!HandleGetKind(hFindFile, KindFind))
        return FALSE;
    return CloseHandle(hFindFile);
}
