// Errors and their texts, versions, time, and the C run-time names.
#include "win32.h"
#include "layer.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

// Checks the layer's process-wide and per-thread run-time services by calling them and comparing
// the answers with fixed Win32 values. Most tests are tables or short call sequences; two start a
// thread and carry its view back through the exit code, which shows which state belongs to one
// thread. The version test steers GetVersion through an environment variable and clears it at both
// ends. The stream test works in its own temporary folder, writing through one mode and reading
// through another so that each side of the line-end translation is seen alone.
TEST(Errors, ErrnoMapsToWin32NumbersWithTexts)
{
    struct {
        int err;
        DWORD code;
    } cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_ALREADY_EXISTS},
                 {ENOSPC, ERROR_DISK_FULL},      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EMFILE, ERROR_TOO_MANY_OPEN_FILES}};
    for (const auto &c : cases)
        EXPECT_EQ(PlatformErrorFromErrno(c.err), c.code) << c.err;
    char text[256];
    // The answer counts the characters without the closing zero, so it must equal strlen, CR LF
    // included.
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, ERROR_DISK_FULL,
                            MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, NULL);
    EXPECT_STREQ(text, "There is not enough space on the disk.\r\n");
    EXPECT_EQ(n, strlen(text));
    // Ten bytes cannot hold this text, so the call answers 0 and leaves the reason in the last
    // error, not a shortened text counted as success.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_FILE_NOT_FOUND, 0, text, 10, NULL), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // A number without a text also answers 0, so a caller must test the count before using the
    // buffer.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, NULL, 0xDEAD, 0, text, sizeof text, NULL), 0u);
}

TEST(Errors, EveryNumberMappedFromErrnoHasAText)
{
    // The range takes in 0 and numbers that name no error, so the fallback result of
    // PlatformErrorFromErrno needs a text as well.
    for (int err = 0; err < 134; err++) {
        DWORD code = PlatformErrorFromErrno(err);
        char text[256];
        EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, text,
                                sizeof text, NULL), 0u)
            << "errno " << err << " -> " << code;
    }
}

TEST(Errors, LastErrorIsPerThread)
{
    // Set before the thread starts: if the value were shared or inherited, the thread would see
    // ERROR_ACCESS_DENIED as its first reading.
    SetLastError(ERROR_ACCESS_DENIED);
    HANDLE t = CreateThread(NULL, 0, [](LPVOID) -> DWORD {
        DWORD before = GetLastError();
        SetLastError(ERROR_DISK_FULL);
        return before;
    }, NULL, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    DWORD code;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    // A new thread begins with last error 0, and its own ERROR_DISK_FULL must not reach this
    // thread.
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST(Version, NtUnlessTheSettingSaysOtherwise)
{
    // A value inherited from the environment would otherwise decide the first two checks.
    unsetenv("PELLORA_WINVER");
    // The top bit of GetVersion is clear on NT and set on the other Windows families; the low byte
    // holds the major version.
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
    EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), 4);
    // The setting changes between calls in one process, so GetVersion has to follow the variable
    // and not keep its first answer.
    setenv("PELLORA_WINVER", "95", 1);
    EXPECT_NE(GetVersion() & 0x80000000u, 0u);
    EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), 4);
    setenv("PELLORA_WINVER", "win32s", 1);
    EXPECT_NE(GetVersion() & 0x80000000u, 0u);
    EXPECT_LT(LOBYTE(LOWORD(GetVersion())), 4);
    OSVERSIONINFO info = {};
    // GetVersionEx tells by this size which form of the structure it was given, so it is set
    // before the call.
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, (DWORD)VER_PLATFORM_WIN32s);
    unsetenv("PELLORA_WINVER");
    // SetErrorMode answers the mode it replaces. The first call therefore needs the mode to be 0
    // still, and the second both reads the flag back and restores 0.
    EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), 0u);
    EXPECT_EQ(SetErrorMode(0), (UINT)SEM_NOOPENFILEERRORBOX);
}

TEST(Time, TicksAdvanceAndSystemTimeIsSane)
{
    DWORD t0 = GetTickCount();
    Sleep(20);
    // The unsigned difference stays right when the tick count wraps past its 32-bit end. 19 rather
    // than 20 allows for rounding to whole milliseconds.
    EXPECT_GE(GetTickCount() - t0, 19u);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    GetLocalTime(&st);
    EXPECT_LE(st.wHour, 23);
}

// A path is split and joined again, and the join must give back the input exactly. The directory
// keeps its closing separator and the extension its dot, so "a.b/c.d.e" gives "a.b/", "c.d" and
// ".e": only the last dot after the last separator starts an extension.
TEST(Crt, SplitAndMakePathOnEitherSeparator)
{
    struct {
        const char *path, *drive, *dir, *fname, *ext;
    } cases[] = {
        {"C:\\ZOV\\QUEUES\\MACRO_1.QUE", "C:", "\\ZOV\\QUEUES\\", "MACRO_1", ".QUE"},
        {"/opt/pellora/pellora", "", "/opt/pellora/", "pellora", ""},
        {"colors/x.pal", "", "colors/", "x", ".pal"},
        {"a.b/c.d.e", "", "a.b/", "c.d", ".e"},
        {"name", "", "", "name", ""},
        {"dir\\", "", "dir\\", "", ""},
    };
    for (const auto &c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        char back[_MAX_PATH];
        _makepath(back, drive, dir, fname, ext);
        EXPECT_STREQ(back, c.path);
    }
    char out[_MAX_PATH];
    // Missing punctuation is filled in: a separator after the directory and a dot before the
    // extension. A NULL drive counts as none.
    _makepath(out, NULL, "/tmp/spill", "XAJSPILL", "TMP");
    EXPECT_STREQ(out, "/tmp/spill/XAJSPILL.TMP");
    // A bare drive letter gains its colon, while an extension that already has a dot does not get
    // a second one.
    _makepath(out, "C", "ZOV", "zw", ".ini");
    EXPECT_STREQ(out, "C:ZOV/zw.ini");
}

TEST(Crt, FullPathsAndCaseFolding)
{
    char buf[_MAX_PATH];
    // The names need not exist: the path is resolved as text.
    ASSERT_NE(_fullpath(buf, "\\a\\b\\..\\c\\.\\d.txt", sizeof buf), (char *)NULL);
    EXPECT_EQ(buf[0], '/');
    EXPECT_STREQ(buf + 1, "a/c/d.txt");
    // Two steps up reach the root and the third has nowhere to go, so it is dropped and "z" lands
    // directly under "/".
    ASSERT_NE(_fullpath(buf, "\\x\\y\\..\\..\\..\\z", sizeof buf), (char *)NULL);
    EXPECT_STREQ(buf, "/z");
    // A result longer than the given size is refused with NULL rather than cut.
    EXPECT_EQ(_fullpath(buf, "\\a\\very\\long\\path", 5), (char *)NULL);
    EXPECT_EQ(stricmp("Default.PAL", "default.pal"), 0);
    EXPECT_LT(stricmp("abc", "ABD"), 0);
    // Six characters cover "MACRO_" and match without regard to case; the seventh compares '1'
    // with '2'.
    EXPECT_EQ(strnicmp("MACRO_1", "macro_2", 6), 0);
    EXPECT_NE(strnicmp("MACRO_1", "macro_2", 7), 0);
    char s[] = "MiXeD\xC9";
    EXPECT_STREQ(_strlwr(s), "mixed\xC9");  // ASCII letters only
    EXPECT_STREQ(_strupr(s), "MIXED\xC9");
    char num[40];
    EXPECT_STREQ(itoa(-42, num, 10), "-42");
    // Only radix 10 writes a minus sign. Other radixes show the 32-bit pattern, so -1 becomes
    // eight f digits.
    EXPECT_STREQ(itoa(-1, num, 16), "ffffffff");
    EXPECT_STREQ(ltoa(255, num, 2), "11111111");
    EXPECT_EQ(MulDiv(10, 3, 4), 8);   // 7.5 rounds away from zero
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);
    // A zero divisor answers -1 instead of trapping.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Crt, RandIsTheWin32SequencePerThread)
{
    // The first values after the default seed 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    // No seed is set here, so this holds only while the test's thread has drawn no number and set
    // no seed before.
    for (int v : expected)
        EXPECT_EQ(CrtRand(), v);
    HANDLE t = CreateThread(NULL, 0, [](LPVOID) -> DWORD { return (DWORD)CrtRand(); }, NULL, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    DWORD first;
    GetExitCodeThread(t, &first);
    CloseHandle(t);
    EXPECT_EQ(first, 41u);  // its own seed
    // Seeding with 1 restarts the sequence, although this thread has already drawn five values.
    CrtSrand(1);
    EXPECT_EQ(CrtRand(), 41);
}

TEST(Text, Cp1252RoundTripsThroughUtf8)
{
    // Byte 0x81 has no character in code page 1252. It travels as U+0081, so it too comes back
    // unchanged.
    const char all[] = "caf\xE9 \x80 \x93quoted\x94 \x81";
    std::string utf8 = PlatformCp1252ToUtf8(all);
    EXPECT_EQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\x81");
    EXPECT_EQ(PlatformUtf8ToCp1252(utf8.c_str()), all);
    EXPECT_EQ(PlatformUtf8ToCp1252("\xE4\xB8\xAD"), "?");  // not in the code page
    // Overlong forms of NUL, '/' and 'e' are not UTF-8: none becomes its character.
    EXPECT_EQ(PlatformUtf8ToCp1252("a\xC0\x80" "b\xC0\xAF" "c\xE0\x81\xA5" "d\xF0\x80\x80\xAF"), "a?b?c?d?");
}

TEST(Crt, TextStreamsWriteCrLfAndReadEitherEnding)
{
    char dir[] = "/tmp/pellora-stdio-XXXXXX";
    ASSERT_NE(mkdtemp(dir), (char *)NULL);
    std::string base = dir;
    FILE *f = CrtFopen((base + "\\ZW.INI").c_str(), "wt");
    ASSERT_NE(f, (FILE *)NULL);
    fprintf(f, "Key=1\nOther=two\n");
    fclose(f);
    // Created as "\\ZW.INI" and found as "/zw.ini": CrtFopen accepts either separator and either
    // case.
    f = CrtFopen((base + "/zw.ini").c_str(), "rb");
    ASSERT_NE(f, (FILE *)NULL);
    char raw[64] = {};
    // The text is 6 + 10 = 16 characters, and each of its two line ends gains a CR, which makes 18
    // bytes. Binary mode shows them as stored.
    EXPECT_EQ(fread(raw, 1, sizeof raw, f), 18u);
    fclose(f);
    EXPECT_STREQ(raw, "Key=1\r\nOther=two\r\n");

    // Either ending reads as one line end; a lone CR is kept.
    f = CrtFopen((base + "/mixed.que").c_str(), "wb");
    // Written in binary, so these bytes reach the file as they are. The last CR has nothing after
    // it, and the reader must still hand it over at the end of the file.
    fputs("a\r\nb\nc\rd\r\n\r\nend\r", f);
    fclose(f);
    f = CrtFopen((base + "/MIXED.QUE").c_str(), "r");
    ASSERT_NE(f, (FILE *)NULL);
    std::string all;
    int c;
    while ((c = fgetc(f)) != EOF)
        all += (char)c;
    fclose(f);
    EXPECT_EQ(all, "a\nb\nc\rd\n\nend\r");

    // Appending in text mode translates too, and the two earlier lines must survive to make three.
    f = CrtFopen((base + "/zw.ini").c_str(), "at");
    fputs("Last=3\n", f);
    fclose(f);
    f = CrtFopen((base + "/zw.ini").c_str(), "rt");
    char line[64];
    int lines = 0;
    while (fgets(line, sizeof line, f)) {
        lines++;
        EXPECT_EQ(line[strlen(line) - 1], '\n');
        EXPECT_EQ(strchr(line, '\r'), (char *)NULL);
    }
    fclose(f);
    EXPECT_EQ(lines, 3);
    // A CR LF split across two reads of the stream's buffer.
    for (size_t at : {4095u, 8191u}) {
        f = CrtFopen((base + "/long.txt").c_str(), "wb");
        fputs((std::string(at, 'x') + "\r\ny").c_str(), f);
        fclose(f);
        f = CrtFopen((base + "/long.txt").c_str(), "r");
        std::string text;
        while ((c = fgetc(f)) != EOF)
            text += (char)c;
        fclose(f);
        EXPECT_EQ(text, std::string(at, 'x') + "\ny");
    }
    EXPECT_EQ(CrtFopen((base + "/none/x").c_str(), "r"), (FILE *)NULL);
    std::string cmd = "rm -rf '" + base + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}
