// Files and paths: the path policy, CreateFile's dispositions and flags,
// mappings, temporary names, wildcard searches, attributes and errors.
#include "kernel_test_util.h"
#include "tests/support/fileprobe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <vector>

namespace {

// Runs the test inside a scratch folder and comes back afterwards.
class InFolder {
public:
    // The current folder belongs to the whole process. Declare this after the ScratchFolder: it is
    // then destroyed first, and the process has left the folder before that object ends.
    explicit InFolder(const std::string &dir)
    {
        GetCurrentDirectory(sizeof saved_, saved_);
        SetCurrentDirectory(dir.c_str());
    }
    ~InFolder() { SetCurrentDirectory(saved_); }

private:
    char saved_[MAX_PATH];
};

// A failed open gives a marker instead of an error, so found and missing names fit in one table.
// The marker doesn't tell one cause of failure from another.
std::string OpenAndRead(const std::string &path)
{
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return "<not found>";
    std::string s = ReadHandle(h);
    CloseHandle(h);
    return s;
}

} // namespace

TEST(Paths, NamesResolveWithoutCaseAndWithEitherSeparator)
{
    ScratchFolder dir;
    mkdir((dir / "colors").c_str(), 0755);
    WriteFileText(dir / "default.pal", "default");
    WriteFileText(dir / "colors/x.pal", "x");
    // The two names differ in case alone, so this test needs a file system that tells case apart.
    WriteFileText(dir / "both.txt", "lower");
    WriteFileText(dir / "BOTH.TXT", "upper");
    InFolder in(dir.path());
    // The relative names start from the folder that InFolder made current. Case, backslashes and a
    // doubled separator must all lead to the files made above.
    struct {
        const char *path;
        const char *content;
    } cases[] = {
        {"Default.PAL", "default"},
        {"COLORS\\x.pal", "x"},
        {"colors/X.PAL", "x"},
        {".\\Colors\\\\X.Pal", "x"},
        {"both.txt", "lower"},  // a name that exists as written wins
        {"BOTH.TXT", "upper"},
        {"C:COLORS\\x.pal", "x"},  // a drive letter is dropped
        {"missing\\x.pal", "<not found>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenAndRead(c.path), c.content) << c.path;
    // A full path that mixes the real folder's slashes with backslashes takes the same route.
    EXPECT_EQ(OpenAndRead((dir.path() + "\\COLORS\\X.PAL").c_str()), "x");
}

TEST(Paths, NewFilesGoIntoTheExistingFolderUnderTheirOwnName)
{
    ScratchFolder dir;
    mkdir((dir / "queues").c_str(), 0755);
    // The folder is matched without case to queues, while the new file must keep the capitals
    // asked for here.
    std::string path = dir.path() + "\\QUEUES\\Macro_1.que";
    HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS reports through the last error, even on success, whether a file was there
    // before. It is read before CloseHandle, which could change it.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    CloseHandle(h);
    EXPECT_TRUE(FileExists(dir / "queues/Macro_1.que"));
    // Creating it again under another case replaces the same file.
    h = CreateFile((dir.path() + "/queues/MACRO_1.QUE").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    // The open succeeds and still reports the old file; the check below shows that the first
    // spelling was kept and no second file appeared.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    CloseHandle(h);
    EXPECT_FALSE(FileExists(dir / "queues/MACRO_1.QUE"));
}

TEST(Files, DispositionsAndTheirErrors)
{
    ScratchFolder dir;
    std::string f = dir / "a.bin";
    // A missing file in a folder that exists and a missing folder give different errors, and
    // callers can tell them apart.
    EXPECT_EQ(CreateFile(f.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFile((dir / "no/a.bin").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    HANDLE h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    EXPECT_TRUE(WriteFile(h, "hello world", 11, &n, NULL));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, NULL), 11u);
    // SetEndOfFile cuts at the file pointer, so moving to 5 first turns the 11 bytes into "hello".
    EXPECT_EQ(SetFilePointer(h, 5, NULL, FILE_BEGIN), 5u);
    EXPECT_TRUE(SetEndOfFile(h));
    // The pointer stands at the new end here, so this expects ReadHandle to begin at the start of
    // the file.
    EXPECT_EQ(ReadHandle(h), "hello");
    // One byte back from the end of 5 is position 4. A target before the start fails instead of
    // stopping at 0.
    EXPECT_EQ(SetFilePointer(h, -1, NULL, FILE_END), 4u);
    EXPECT_EQ(SetFilePointer(h, -10, NULL, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);

    // CREATE_NEW fails on an existing file, whereas OPEN_ALWAYS below opens it, keeps its content
    // and just mentions it in the last error.
    EXPECT_EQ(CreateFile(f.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadHandle(h), "hello");
    CloseHandle(h);
    // The file held 5 bytes, so a size of 0 shows that the open itself emptied it.
    h = CreateFile(f.c_str(), GENERIC_WRITE, 0, NULL, TRUNCATE_EXISTING, FILE_FLAG_WRITE_THROUGH, NULL);
    EXPECT_EQ(GetFileSize(h, NULL), 0u);
    // Reading through a handle opened only for writing is refused.
    char c;
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(h);
    // Opening a folder like a file is refused as access denied, not as a missing file, since the
    // name does exist.
    EXPECT_EQ(CreateFile(dir.path().c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST(Files, DeleteOnCloseWaitsForTheLastHandleAndMapping)
{
    ScratchFolder dir;
    std::string f = dir / "ZOV1.TMP";
    HANDLE h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                          FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file is empty until now; the mapping's size, given as high and low halves, makes it
    // 65536 bytes long.
    HANDLE m = CreateFileMapping(h, NULL, PAGE_READWRITE | SEC_COMMIT | SEC_NOCACHE, 0, 65536, NULL);
    ASSERT_NE(m, (HANDLE)NULL);
    BYTE *view = (BYTE *)MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(view, (BYTE *)NULL);
    // Closing the file first and the mapping second leaves the view as the last thing that needs
    // the file, so its deletion has to wait for the unmap.
    CloseHandle(h);
    CloseHandle(m);
    EXPECT_TRUE(FileExists(f));
    view[65535] = 7;  // the view still works after both handles are closed
    EXPECT_TRUE(UnmapViewOfFile(view));
    // Unmapping was the last release, and the deletion promised by the flag happens at that point.
    EXPECT_FALSE(FileExists(f));
}

TEST(Mapping, WritesThroughAViewReachTheFile)
{
    ScratchFolder dir;
    std::string f = dir / "mapped.bin";
    HANDLE h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD n;
    // These ten bytes must survive the growth to 8192, as the view's first check shows.
    WriteFile(h, "0123456789", 10, &n, NULL);
    // A mapping larger than the file grows the file.
    HANDLE m = CreateFileMapping(h, NULL, PAGE_READWRITE, 0, 8192, NULL);
    ASSERT_NE(m, (HANDLE)NULL);
    EXPECT_EQ(GetFileSize(h, NULL), 8192u);
    // A length of 0 maps everything from the offset to the end of the mapping.
    char *view = (char *)MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(view, (char *)NULL);
    EXPECT_EQ(std::string(view, 10), "0123456789");
    memcpy(view + 2, "AB", 2);
    memcpy(view + 8000, "end", 3);
    // A view at an offset that is not a page boundary.
    char *tail = (char *)MapViewOfFile(m, FILE_MAP_WRITE, 0, 7990, 100);
    ASSERT_NE(tail, (char *)NULL);
    EXPECT_EQ(std::string(tail + 10, 3), "end");
    tail[0] = 'T';
    // A length of 0 flushes from the given address to the end of the view.
    EXPECT_TRUE(FlushViewOfFile(view, 0));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The address was released by the line before, so a second unmap has to fail instead of
    // touching whatever may be there now.
    EXPECT_FALSE(UnmapViewOfFile(view));
    CloseHandle(m);
    CloseHandle(h);
    // Read by name after the handles are closed: the writes of both views must have met in the one
    // file.
    std::string content = ReadFileText(f);
    ASSERT_EQ(content.size(), 8192u);
    EXPECT_EQ(content.substr(0, 10), "01AB456789");
    EXPECT_EQ(content.substr(7990, 1), "T");
    EXPECT_EQ(content.substr(8000, 3), "end");
}

TEST(Mapping, ReadOnlyFilesRefuseWritableMappings)
{
    ScratchFolder dir;
    WriteFileText(dir / "r.bin", "data");
    HANDLE h = CreateFile((dir / "r.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    // A mapping can't give more access than its file handle has, so writing is refused here, and
    // the read-only mapping in turn refuses a writable view.
    EXPECT_EQ(CreateFileMapping(h, NULL, PAGE_READWRITE, 0, 0, NULL), (HANDLE)NULL);
    // Sizes of 0 take the current size of the file.
    HANDLE m = CreateFileMapping(h, NULL, PAGE_READONLY, 0, 0, NULL);
    ASSERT_NE(m, (HANDLE)NULL);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), (LPVOID)NULL);
    const char *v = (const char *)MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(v, (const char *)NULL);
    EXPECT_EQ(std::string(v, 4), "data");
    UnmapViewOfFile(v);
    CloseHandle(m);
    CloseHandle(h);
}

TEST(TempFiles, NamesNeverRepeatAndTheFolderIsPrivate)
{
    char folder[MAX_PATH];
    DWORD len = GetTempPath(sizeof folder, folder);
    ASSERT_GT(len, 0u);
    // On success the length leaves out the terminator; a result of the buffer's size or more would
    // mean that the path did not fit.
    ASSERT_LT(len, sizeof folder);
    // Callers append file names directly, as the next test does, so the path has to end in a
    // separator.
    EXPECT_EQ(folder[len - 1], '/');
    struct stat st;
    // lstat doesn't follow links, so a link to a folder would fail the check below.
    ASSERT_EQ(lstat(folder, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    std::set<std::string> names;
    for (int i = 0; i < 300; i++) {
        char name[MAX_PATH];
        // The number 0 asks for a name to be chosen and its file created, which is why the file
        // can be examined straight away.
        UINT u = GetTempFileName(folder, "ZOV", 0, name);
        ASSERT_NE(u, 0u);
        // insert reports false for a name already in the set. As each file is deleted in the loop,
        // a scheme that just looks for a free name could repeat one.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(strncmp(name, folder, len), 0);
        EXPECT_EQ(strncmp(name + len, "ZOV", 3), 0);
        ASSERT_EQ(lstat(name, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Deleting the file does not let its name come back.
        DeleteFile(name);
    }
    // A number given is only formatted, nothing is created.
    char name[MAX_PATH];
    // Three characters of the prefix are used and the number is written in hexadecimal: XAJSPILL
    // and 0x1A2 give XAJ1A2.TMP. The folder need not exist.
    EXPECT_EQ(GetTempFileName("C:\\TEMP\\", "XAJSPILL", 0x1A2, name), 0x1A2u);
    EXPECT_STREQ(name, "C:\\TEMP\\XAJ1A2.TMP");
}

TEST(TempFiles, FilesInTheTemporaryFolderAreNeverReachedThroughALink)
{
    ScratchFolder elsewhere;
    std::string victim = elsewhere / "victim";
    WriteFileText(victim, "keep");
    char folder[MAX_PATH];
    GetTempPath(sizeof folder, folder);
    // The process number makes the name this process's own.
    std::string planted = std::string(folder) + "XAJSPILL-" + std::to_string(getpid()) + ".TMP";
    // The link leads to a file outside the folder. If the open followed it, the caller would get a
    // writable handle to that file.
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    HANDLE h = CreateFile(planted.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
                          FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadFileText(victim), "keep");
    // unlink removes the link itself, so the same name is free for an ordinary file below.
    unlink(planted.c_str());
    // A file made there is private to the user.
    h = CreateFile(planted.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct stat st;
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink(planted.c_str());
}

// Runs the kernel helper with TMPDIR=base and the arguments given; hold
// keeps it running (its process handle in *process) until the answer is
// written, else it is waited for. Answers what it wrote to base/answer.
std::string RunHelperIn(const std::string &base, const char *mode, HANDLE *process = nullptr)
{
    std::string out = base + "/answer";
    // An answer left by an earlier run would end the wait below at once and be taken for this
    // run's.
    unlink(out.c_str());
    // This one variable is the whole environment given to the helper. The block is a run of
    // strings that each end in a zero, with one more zero to close it.
    std::string env = "TMPDIR=" + base;
    std::vector<char> block(env.begin(), env.end());
    block.push_back(0);
    block.push_back(0);
    // Program and answer path are quoted so that spaces in them don't split the arguments. The
    // string is a local copy because CreateProcess takes a command line it may write to.
    std::string cmd = std::string("\"") + KERNEL_HELPER + "\" " + mode + " \"" + out + "\"";
    STARTUPINFO si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // *process is not set on this path, so callers must check for an empty answer before they use
    // or kill the handle.
    if (!CreateProcess(NULL, &cmd[0], NULL, NULL, FALSE, 0, block.data(), NULL, &si, &pi))
        return "";
    CloseHandle(pi.hThread);
    if (process) {
        *process = pi.hProcess;
        // Looks every 10 ms, up to 500 times, so a helper that writes nothing costs about five
        // seconds instead of a hang.
        for (int i = 0; i < 500 && access(out.c_str(), F_OK) != 0; i++)
            usleep(10000);
    } else {
        // With no handle asked for, the process has ended, and any cleaning up it does at its end
        // is over, before the answer is read.
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
    }
    return ReadFileText(out);
}

void Kill(HANDLE process)
{
    // The helper gets no chance to clean up after itself. Waiting for its end matters because the
    // tests look at its folder right after this.
    TerminateProcess(process, 9);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
}

bool FolderExists(const std::string &path)
{
    struct stat st;
    // lstat makes a link to a folder count as no folder.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Two processes of one user never share a temporary folder. A process's
// folder goes when it ends, with the spill and mapped files it still has
// open; one killed leaves them only until the next process starts.
TEST(TempFiles, EachProcessHasAFolderThatGoesWithIt)
{
    ScratchFolder base;
    HANDLE killed, running;
    // Both helpers use the same answer file, one after the other, so each answer is read before
    // the next start removes it.
    std::string killedFolder = RunHelperIn(base.path(), "hold", &killed);
    std::string runningFolder = RunHelperIn(base.path(), "hold", &running);
    ASSERT_FALSE(killedFolder.empty());
    ASSERT_FALSE(runningFolder.empty());
    EXPECT_NE(killedFolder, runningFolder);
    // Below the base comes one folder per user and, inside it, one per process. The closing slash
    // keeps a name that merely starts the same from passing.
    std::string user = base / ("pellora-" + std::to_string(geteuid())) + "/";
    EXPECT_EQ(killedFolder.compare(0, user.size(), user), 0) << killedFolder;
    // The answer ends in a separator, so the file name is simply appended.
    EXPECT_TRUE(FileExists(killedFolder + "XAJSPILL.TMP"));
    Kill(killed);
    // Nothing has started since the kill, so the files are still there; the run of "leave" below
    // is what clears them.
    EXPECT_TRUE(FileExists(killedFolder + "XAJSPILL.TMP"));

    // Folders of numbers no process here has: one held by a process this
    // one cannot see (here, by the test itself) stays.
    std::string held = user + "999999999", stale = user + "999999998";
    ASSERT_EQ(mkdir(held.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
    // The shared lock on the open folder is the one difference between the two: held must survive
    // the next start and stale must not.
    int hold = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(hold, LOCK_SH), 0);

    // This start has four older folders to judge: killed, running, locked and abandoned. It then
    // ends normally and should take its own along.
    std::string ended = RunHelperIn(base.path(), "leave");
    ASSERT_FALSE(ended.empty());
    EXPECT_TRUE(FolderExists(held));
    EXPECT_FALSE(FolderExists(stale));
    // Closing the descriptor drops the lock, so this has to wait until the check on held is done.
    close(hold);
    EXPECT_FALSE(FolderExists(killedFolder)) << "a killed process's folder stays";
    EXPECT_FALSE(FolderExists(ended)) << "an ended process's folder stays";
    EXPECT_TRUE(FileExists(runningFolder + "XAJSPILL.TMP")) << "a running process's files went";
    Kill(running);
}

TEST(TempFiles, AFolderTakenBySomeoneElseIsNotUsed)
{
    // A planted link where the private folder would be: a fresh process
    // told to use this base folder picks a folder of its own, and it goes
    // when the process ends, or when the next one starts after a kill.
    ScratchFolder base, elsewhere;
    std::string planted = base / ("pellora-" + std::to_string(geteuid()));
    ASSERT_EQ(symlink(elsewhere.path().c_str(), planted.c_str()), 0);
    HANDLE killed;
    std::string chosen = RunHelperIn(base.path(), "hold", &killed);
    ASSERT_FALSE(chosen.empty());
    // The replacement has the planted name plus a dash and a suffix, so it lies beside the link
    // and not behind it.
    EXPECT_EQ(chosen.compare(0, planted.size() + 1, planted + "-"), 0) << chosen;
    // Cuts the answer at the first slash after the planted part: with a suffix of abc,
    // pellora-1000-abc/12/ would leave pellora-1000-abc, the top folder to examine.
    std::string fallback = chosen.substr(0, chosen.find('/', planted.size()));
    struct stat st;
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing may have been created through the link either.
    EXPECT_TRUE(FolderNames(elsewhere.path()).empty());
    Kill(killed);
    EXPECT_TRUE(FolderExists(fallback));

    // A second process both sweeps the killed one's folder and makes a fallback of its own, since
    // the link is still in place.
    std::string ended = RunHelperIn(base.path(), "temp");
    ASSERT_FALSE(ended.empty());
    EXPECT_FALSE(FolderExists(fallback)) << "a killed process's fallback folder stays";
    std::vector<std::string> names = FolderNames(base.path());
    // Directory entries come in no set order, hence the sort.
    std::sort(names.begin(), names.end());
    // The exact list shows that both fallbacks are gone and the link was left alone; adding 1 to
    // the base's length skips the slash.
    EXPECT_EQ(names, (std::vector<std::string>{"answer", planted.substr(base.path().size() + 1)}));
}

TEST(Find, WindowsWildcardsWithoutCase)
{
    ScratchFolder dir;
    // Each file gets four bytes, the size checked in the loop below.
    for (const char *f : {"a.TGA", "b.tga", "readme", "x.y.z", "ab.tgax"})
        WriteFileText(dir / f, "1234");
    mkdir((dir / "Sub").c_str(), 0755);
    // A name without a dot still matches "*.*" and "readme.*", while "*.tga" must not take
    // ab.tgax. The results are compared as one string, so the search also has to return names
    // sorted without case: Sub comes between readme and x.y.z.
    struct {
        const char *pattern;
        const char *expected;  // names in order, "." and ".." left out
    } cases[] = {
        {"*.tga", "a.TGA b.tga"},
        {"*.*", "a.TGA ab.tgax b.tga readme Sub x.y.z"},
        {"*", "a.TGA ab.tgax b.tga readme Sub x.y.z"},
        {"?.TGA", "a.TGA b.tga"},
        {"readme.*", "readme"},
        {"*.z", "x.y.z"},
        {"SUB", "Sub"},
        {"*.bmp", ""},
    };
    for (const auto &c : cases) {
        WIN32_FIND_DATA fd;
        std::string spec = dir.path() + "\\" + c.pattern;
        HANDLE h = FindFirstFile(spec.c_str(), &fd);
        std::string got;
        // No match is a failed first call, not an empty search, so got stays empty and the error
        // is checked in the other branch.
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = fd.cFileName;
                if (name == "." || name == "..")
                    continue;
                if (!got.empty())
                    got += ' ';
                got += name;
                if (name == "Sub")
                    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
                else
                    EXPECT_EQ(fd.nFileSizeLow, 4u);
            } while (FindNextFile(h, &fd));
            // FindNextFile returns false for the end and for a failure alike; the last error tells
            // which it was.
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
            EXPECT_TRUE(FindClose(h));
        } else {
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
        }
        EXPECT_EQ(got, c.expected) << c.pattern;
    }
    WIN32_FIND_DATA fd;
    // A missing folder gives another error than a folder without a match.
    EXPECT_EQ(FindFirstFile((dir / "none/*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(Files, AttributesReadOnlyAndTheArchiveBit)
{
    ScratchFolder dir;
    std::string f = dir / "img.tga";
    HANDLE h = CreateFile(f.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    CloseHandle(h);
    // A newly created file starts with the archive bit, the mark for "changed since the last
    // backup".
    EXPECT_EQ(GetFileAttributes(f.c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(f.c_str()), (DWORD)FILE_ATTRIBUTE_NORMAL);
    // Writing sets the archive bit again.
    h = CreateFile(f.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    DWORD n;
    WriteFile(h, "x", 1, &n, NULL);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributes(f.c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(f.c_str()) & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFile(f.c_str()));  // read-only files are not deleted
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // The read-only mark has to go before the file can be deleted.
    SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFile(f.c_str()));
    // INVALID_FILE_ATTRIBUTES is the failure value here, and the last error gives the reason.
    EXPECT_EQ(GetFileAttributes(f.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(dir.path().c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

// Replacing refuses a read-only file, which stays as it was with the new
// file still at its own name; a file replaced keeps its mode.
TEST(Files, ReplacingKeepsTheModeAndRefusesAReadOnlyFile)
{
    ScratchFolder dir;
    // 0444 and 0400 have no write bit for anyone and count as read-only; the other three are
    // writable by the owner at least.
    for (mode_t mode : {0444, 0400, 0600, 0640, 0755}) {
        std::string from = dir / "new.txt", to = dir / "old.txt";
        WriteFileText(from, "new");
        WriteFileText(to, "old");
        ASSERT_EQ(chmod(to.c_str(), mode), 0);
        BOOL moved = MoveFileEx(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
        struct stat st;
        ASSERT_EQ(stat(to.c_str(), &st), 0);
        // Checked for both outcomes: a replaced file takes over the old one's mode, and a refused
        // one was not touched.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        // 0222 covers the write bits of owner, group and others: 0640 & 0222 is 0200, so it is
        // replaced, while 0444 & 0222 is 0.
        if (mode & 0222) {
            EXPECT_TRUE(moved) << std::oct << mode;
            EXPECT_EQ(ReadFileText(to), "new") << std::oct << mode;
            EXPECT_FALSE(FileExists(from));
        } else {
            EXPECT_FALSE(moved) << std::oct << mode;
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
            chmod(to.c_str(), 0600);
            EXPECT_EQ(ReadFileText(to), "old") << std::oct << mode;
            EXPECT_EQ(ReadFileText(from), "new");
        }
        // Clears both names for the next mode. After a successful move the first is already gone,
        // and its unlink simply fails.
        unlink(from.c_str());
        unlink(to.c_str());
    }
}

TEST(Files, MoveCopyAndFolders)
{
    ScratchFolder dir;
    WriteFileText(dir / "a.txt", "A");
    WriteFileText(dir / "b.txt", "B");
    // B.TXT is matched without case to b.txt, so the target counts as taken and a plain move must
    // refuse.
    EXPECT_FALSE(MoveFile((dir / "a.txt").c_str(), (dir / "B.TXT").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileEx((dir / "a.txt").c_str(), (dir / "b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFileText(dir / "b.txt"), "A");
    EXPECT_TRUE(MoveFile((dir / "b.txt").c_str(), (dir / "B.TXT").c_str()));  // a change of case only
    EXPECT_TRUE(FileExists(dir / "B.TXT"));
    EXPECT_FALSE(FileExists(dir / "b.txt"));

    // TRUE means fail if the target exists: the first copy creates c.txt and the second is
    // refused.
    EXPECT_TRUE(CopyFile((dir / "B.TXT").c_str(), (dir / "c.txt").c_str(), TRUE));
    EXPECT_FALSE(CopyFile((dir / "B.TXT").c_str(), (dir / "c.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFileText(dir / "c.txt"), "A");

    std::string sub = dir.path() + "\\temp1";
    EXPECT_TRUE(CreateDirectory(sub.c_str(), NULL));
    EXPECT_FALSE(CreateDirectory(sub.c_str(), NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // Just the last part of a path is created; the missing x is not made on the way.
    EXPECT_FALSE(CreateDirectory((dir / "x/y").c_str(), NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    WriteFileText(dir / "temp1/f", "");
    EXPECT_FALSE(RemoveDirectory(sub.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
    // A folder has to be empty to be removed. The file f is deleted under the name F, again
    // without regard to case.
    EXPECT_TRUE(DeleteFile((sub + "\\F").c_str()));
    EXPECT_TRUE(RemoveDirectory(sub.c_str()));

    InFolder in(dir.path());
    char cwd[MAX_PATH];
    // A successful call returns the length without the terminator, whereas the short buffer below
    // gets the size needed with it.
    EXPECT_EQ(GetCurrentDirectory(sizeof cwd, cwd), (DWORD)dir.path().size());
    EXPECT_EQ(std::string(cwd), dir.path());
    EXPECT_EQ(GetCurrentDirectory(3, cwd), (DWORD)dir.path().size() + 1);  // size needed
    EXPECT_EQ(_mkdir("temp2"), 0);
    // The C runtime calls report through errno, not through the last error.
    EXPECT_EQ(_mkdir("temp2"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(_rmdir("TEMP2"), 0);
}

TEST(Files, OpenFileExistsReadsAndCreates)
{
    ScratchFolder dir;
    OFSTRUCT ofs;
    std::string f = dir.path() + "\\Pic.GIF";
    // OF_EXIST tests for the file and creates nothing; the reason for the failure is left in the
    // OFSTRUCT.
    EXPECT_EQ(OpenFile(f.c_str(), &ofs, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(ofs.nErrCode, ERROR_FILE_NOT_FOUND);
    HFILE out = OpenFile(f.c_str(), &ofs, OF_CREATE);
    ASSERT_NE(out, HFILE_ERROR);
    EXPECT_EQ(_lwrite(out, "GIF89a", 6), 6u);
    EXPECT_EQ(_lclose(out), 0);
    // With OF_EXIST the file is closed again before the call returns, so the value is just
    // compared and not passed to _lclose.
    EXPECT_NE(OpenFile((dir / "pic.gif").c_str(), &ofs, OF_EXIST), HFILE_ERROR);
    EXPECT_STREQ(ofs.szPathName, (dir / "pic.gif").c_str());  // the full path as given
    HFILE in = OpenFile((dir / "PIC.gif").c_str(), &ofs, OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(in, HFILE_ERROR);
    char buf[8] = {};
    // Eight bytes are asked for and six exist. The zeros that buf starts with end the string for
    // the comparison below.
    EXPECT_EQ(_lread(in, buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "GIF89a");
    // The HFILE is a handle: the file calls take it.
    EXPECT_EQ(GetFileSize((HANDLE)(INT_PTR)in, NULL), 6u);
    _lclose(in);
}

TEST(Files, TimesConvertToLocalAndSystemTime)
{
    ScratchFolder dir;
    std::string f = dir / "t.txt";
    WriteFileText(f, "t");
    HANDLE h = CreateFile(f.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    // The third field is the day of the week. The 0 given, a Sunday, is wrong for this date and is
    // ignored on input; the way back must work out 4.
    SYSTEMTIME when = {2024, 2, 0, 29, 13, 45, 30, 250};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&when, &ft));
    // The last argument is the time of the last write; NULL leaves the creation and access times
    // as they are.
    EXPECT_TRUE(SetFileTime(h, NULL, NULL, &ft));
    FILETIME got, local;
    EXPECT_TRUE(GetFileTime(h, NULL, NULL, &got));
    // FILETIME counts steps of 100 ns, so equality shows that the quarter second survived the file
    // system.
    EXPECT_EQ(CompareFileTime(&got, &ft), 0);
    CloseHandle(h);
    SYSTEMTIME back;
    EXPECT_TRUE(FileTimeToSystemTime(&got, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMilliseconds, 250);
    EXPECT_TRUE(FileTimeToLocalFileTime(&got, &local));
    FILETIME again;
    // Comparing the round trip, not the local time itself, keeps the test independent of the
    // machine's time zone.
    EXPECT_TRUE(LocalFileTimeToFileTime(&local, &again));
    EXPECT_EQ(CompareFileTime(&again, &got), 0);
}

TEST(Disk, FreeSpaceFitsInASigned32BitProductAndDrivesAreFixed)
{
    DWORD spc, bps, freeClusters, total;
    ASSERT_TRUE(GetDiskFreeSpace(NULL, &spc, &bps, &freeClusters, &total));
    // Multiplied in 64 bits so that the test's own product can't wrap. The limit of 0x7FFFFFFF
    // lets a program that keeps this product in a signed 32-bit number stay positive on a large
    // disk.
    unsigned long long bytes = (unsigned long long)spc * bps * freeClusters;
    EXPECT_LE(bytes, 0x7FFFFFFFull);
    EXPECT_LE(freeClusters, total);
    // NULL asks about the drive of the current folder.
    EXPECT_EQ(GetDriveType(NULL), (UINT)DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("C:\\"), (UINT)DRIVE_FIXED);
}

// Opening a FIFO never waits for a writer (or reader), as opening a file
// on Windows never does; GetFileType tells it, and devices, from files.
TEST(Files, FifosOpenWithoutWaitingAndAreToldFromFiles)
{
    ScratchFolder dir;
    const std::string fifo = dir / "pipe", plain = dir / "plain.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteFileText(plain, "text");
    // The opens run on a thread of their own, so one that blocks can be noticed from here. Each
    // step adds a word to the string, which names the step that went wrong.
    auto opens = std::async(std::launch::async, [&] {
        std::string seen;
        HANDLE h = CreateFile(fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        seen += h == INVALID_HANDLE_VALUE ? "none " : GetFileType(h) == FILE_TYPE_PIPE ? "pipe " : "other ";
        // With no writer at the other end the read has to finish at once with nothing, which
        // leaves "pipe | ".
        if (h != INVALID_HANDLE_VALUE)
            seen += ReadHandle(h) + "| ";
        CloseHandle(h);
        OFSTRUCT ofs;
        HFILE old = OpenFile(fifo.c_str(), &ofs, OF_READ);
        seen += old == HFILE_ERROR ? "none " : "lopen ";
        _lclose(old);
        FILE *f = CrtFopen(fifo.c_str(), "rt");
        char line[16];
        // fgets must meet the end of the file at once instead of waiting for a line, which gives
        // "ended".
        seen += !f ? "none " : fgets(line, sizeof line, f) ? "line " : "ended ";
        if (f)
            fclose(f);
        // A FIFO without a reader can't be opened for writing without waiting, so failure is the
        // right result.
        seen += CrtFopen(fifo.c_str(), "wb") ? "writer " : "no-reader ";
        seen += CopyFile(fifo.c_str(), (dir / "copy").c_str(), FALSE) ? "copied" : "not-copied";
        return seen;
    });
    // Thirty seconds is far more than the calls need, so running out means that one of them is
    // blocked.
    if (opens.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Free the blocked opens before failing: a reader held open and
        // writers coming and going.
        int r = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        // Repeated because the thread may go on to block in a later open. Each writer that comes
        // and goes releases a waiting reader and then gives it an end of file.
        while (opens.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        close(r);
        FAIL() << "an open waited for the other end of the FIFO";
    }
    // The whole trace in order: no step waited, and neither the write open nor the copy succeeded.
    EXPECT_EQ(opens.get(), "pipe | lopen ended no-reader not-copied");

    // A character device and an ordinary file complete the three types that GetFileType has to
    // keep apart.
    HANDLE zero = CreateFile("/dev/zero", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(zero, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(zero), (DWORD)FILE_TYPE_CHAR);
    CloseHandle(zero);
    HANDLE file = CreateFile(plain.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(GetFileType(file), (DWORD)FILE_TYPE_DISK);
    CloseHandle(file);
}
