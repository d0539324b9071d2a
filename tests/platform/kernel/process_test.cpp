// Processes: the single-instance semaphore across processes, exit codes
// and command lines split into arguments without a shell.
#include "kernel_test_util.h"
#include "layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Starts real helper processes and checks what this process can observe of them through handles,
// exit codes, named semaphores and answer files. A test starts a helper, waits for its answer file
// or its end, and only then examines the result. Helpers in "sem" mode never end by themselves, so
// the tests terminate them. The caller owns the returned process handle, which is NULL when the
// start fails.
HANDLE StartHelper(const std::string &args)
{
    std::string cmd = std::string("\"") + KERNEL_HELPER + "\" " + args;
    STARTUPINFO si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcess(NULL, &cmd[0], NULL, NULL, FALSE, NORMAL_PRIORITY_CLASS | CREATE_SEPARATE_WOW_VDM, NULL,
                       NULL, &si, &pi))
        return NULL;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Waits (at most 10 s) for the helper's answer file.
std::string AwaitAnswer(const std::string &file)
{
    // 1000 rounds of 10 ms make the limit. The helper renames its finished file into place, so
    // once the name exists the text is complete. On a timeout the read gives an empty string,
    // which fails the caller's comparison.
    for (int i = 0; i < 1000 && !FileExists(file); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFileText(file);
}

} // namespace

TEST(NamedSemaphore, SecondProcessSeesItExistsUntilTheFirstIsKilled)
{
    ScratchFolder dir;
    // The process number keeps test runs going on at the same time from sharing a semaphore.
    std::string name = "PELLORASEM" + std::to_string(getpid());
    HANDLE first = StartHelper("sem " + name + " \"" + dir / "first" + "\"");
    ASSERT_NE(first, (HANDLE)NULL);
    ASSERT_EQ(AwaitAnswer(dir / "first"), "new");

    HANDLE mine = CreateSemaphore(NULL, 1, 1, name.c_str());
    ASSERT_NE(mine, (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // This handle must go before the first process is killed, or it would itself keep the name
    // alive and the later creation would not be new.
    CloseHandle(mine);

    // A crashed first instance leaves nothing behind.
    EXPECT_TRUE(TerminateProcess(first, 1));
    // Termination need not be complete when TerminateProcess returns, so the name is tried again
    // only after the handle signals.
    EXPECT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
    CloseHandle(first);
    mine = CreateSemaphore(NULL, 1, 1, name.c_str());
    ASSERT_NE(mine, (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);

    // While this process holds it, a new process sees it.
    HANDLE third = StartHelper("sem " + name + " \"" + dir / "third" + "\"");
    EXPECT_EQ(AwaitAnswer(dir / "third"), "exists");
    TerminateProcess(third, 1);
    WaitForSingleObject(third, INFINITE);
    CloseHandle(third);
    CloseHandle(mine);
    unlink((PlatformRuntimeFolder() + "obj-" + name + ".lock").c_str());
}

TEST(Process, HandleSignalsAtTheEndWithTheExitCode)
{
    HANDLE p = StartHelper("exit 7");
    ASSERT_NE(p, (HANDLE)NULL);
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(p);
}

TEST(Process, CommandLineIsSplitByTheWindowsRulesWithoutAShell)
{
    ScratchFolder dir;
    std::string out = dir / "args";
    // After C++ unescaping, the third argument is a, three backslashes, a quote and b. Two
    // backslashes become one and the third makes the quote literal, giving a\"b. A doubled quote
    // inside quotes yields one quote, so "x""y" becomes x"y. The dollar sign, semicolon and
    // backquotes must arrive unchanged.
    HANDLE p = StartHelper("args \"" + out + "\" plain \"two words\" a\\\\\\\"b \"x\"\"y\" $HOME ;echo `id`");
    ASSERT_NE(p, (HANDLE)NULL);
    WaitForSingleObject(p, INFINITE);
    CloseHandle(p);
    EXPECT_EQ(ReadFileText(out), "plain\ntwo words\na\\\"b\nx\"y\n$HOME\n;echo\n`id`\n");
}

TEST(Process, MissingProgramFails)
{
    // An array and not a literal pointer, because CreateProcess takes a writable command line.
    char cmd[] = "/nonexistent/folder/prog.exe arg";
    STARTUPINFO si = {};
    PROCESS_INFORMATION pi;
    EXPECT_FALSE(CreateProcess(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// Another program's process, opened by its number, tells whether it still
// runs; one that has ended cannot be opened.
TEST(Process, OpenProcessTellsWhetherAnotherProcessRuns)
{
    ScratchFolder dir;
    std::string name = "PELLORAOPEN" + std::to_string(getpid());
    // Built here and not through StartHelper, which returns only the handle, while OpenProcess
    // needs the process number.
    std::string cmd = std::string("\"") + KERNEL_HELPER + "\" sem " + name + " \"" + dir / "answer" + "\"";
    STARTUPINFO si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    CloseHandle(pi.hThread);
    ASSERT_EQ(AwaitAnswer(dir / "answer"), "new");
    HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, (HANDLE)NULL);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(opened, 0), (DWORD)WAIT_TIMEOUT);

    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    // The handle from OpenProcess stands on its own: it still reports the end after the creator's
    // handle is closed.
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_NE(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    CloseHandle(opened);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    unlink((PlatformRuntimeFolder() + "obj-" + name + ".lock").c_str());
}
