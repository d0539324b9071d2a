// Safe saves: what becomes of the temporaries of saves that never
// finished, left by a process that was killed or that ended mid-save.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagestore/imagestore.h"
#include "filetest.h"
#include "tests/support/fileprobe.h"

namespace {

std::string FreshFolder()
{
    std::string pattern = TestFile("safefile-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) ? name.data() : "";
}

std::vector<std::string> SortedNames(const std::string &folder)
{
    std::vector<std::string> names = FolderNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

void Put(const std::string &path, const char *text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(text, f);
    fclose(f);
}

// Runs body in a child process, which then ends with exit (0).
void InChild(void (*body)(const std::string &), const std::string &arg)
{
    pid_t child = fork();
    if (child == 0) {
        body(arg);
        exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
}

TEST(SafeFile, TemporariesOfEndedProcessesGoAtTheNextSave)
{
    const std::string folder = FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string target = folder + "/pic.tga";
    Put(target, "old");
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended), running = std::to_string(getppid());
    Put(target + "." + dead + "-0~", "left by a killed save");
    Put(target + "." + dead + "-12~", "left by another");
    // Kept: a save still running elsewhere, another file's temporary, and
    // names of other forms.
    const std::vector<std::string> kept = {"other.tga." + dead + "-0~", "pic.tga." + running + "-0~",
                                           "pic.tga." + dead + "-x~", "pic.tga.~1"};
    for (const std::string &name : kept)
        Put(folder + "/" + name, "keep");

    SAFEFILESTRUCT safe;
    HANDLE file = CreateSafeFile(&safe, target.c_str(), GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
    CloseHandle(file);
    ASSERT_EQ(CommitSafeFile(&safe), ERR_OK);

    std::vector<std::string> expected = kept;
    expected.push_back("pic.tga");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedNames(folder), expected);
    EXPECT_EQ(FileBytes(target), (std::vector<BYTE>{'n', 'e', 'w'}));
    system(("rm -rf '" + folder + "'").c_str());
}

void BeginASave(const std::string &target)
{
    SAFEFILESTRUCT safe;
    HANDLE file = CreateSafeFile(&safe, target.c_str(), GENERIC_WRITE);
    DWORD written = 0;
    WriteFile(file, "half", 4, &written, nullptr);
}

// A process that ends part-way through a save takes its temporary with it.
TEST(SafeFile, AnUnfinishedSaveGoesAtExit)
{
    const std::string folder = FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string target = folder + "/pic.tga";
    Put(target, "old");
    InChild(BeginASave, target);
    EXPECT_EQ(SortedNames(folder), std::vector<std::string>{"pic.tga"});
    EXPECT_EQ(FileBytes(target), (std::vector<BYTE>{'o', 'l', 'd'}));
    system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
