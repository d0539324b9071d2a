// The built-in module table and the executable's exports.
#include "win32.h"
#include "modules.h"

#include <gtest/gtest.h>

// Tests symbol lookup in two kinds of module: a table registered by the test and the running
// executable. The table's functions are compared by address and not called, whereas this one is
// looked up by its plain name and then called. C linkage keeps that name unmangled, and default
// visibility keeps it exported.
extern "C" __attribute__((visibility("default"))) int KernelTestExport(int x)
{
    return x * 3;
}

namespace {

INT_PTR CALLBACK First()
{
    return 1;
}

INT_PTR CALLBACK Second()
{
    return 2;
}

// One row for each way to export: name only, with ordinal 0; ordinal only, with a NULL name; and
// both. First appears twice, so two names and ordinal 78 lead to one address.
const BuiltinExport TestExports[] = {
    {"CrackTestMessage", 0, First},
    {NULL, 12, Second},
    {"Both", 78, First},
};
const BuiltinModule TestModule = {"TestLib.DLL", TestExports, 3};

} // namespace

TEST(Modules, BuiltinModulesLoadByNameAndExportByNameAndOrdinal)
{
    RegisterBuiltinModule(&TestModule);
    EXPECT_EQ(GetModuleHandle("TESTLIB.DLL"), (HMODULE)NULL);  // not loaded yet
    HMODULE m = LoadLibrary("testlib.dll");
    ASSERT_NE(m, (HMODULE)NULL);
    // A folder and a missing extension still find the same module. This second load also counts,
    // so two FreeLibrary calls are needed before the module is gone.
    EXPECT_EQ(LoadLibrary("C:\\WINDOWS\\TestLib"), m);
    EXPECT_EQ(GetModuleHandle("TestLib.dll"), m);
    EXPECT_EQ(GetProcAddress(m, "CrackTestMessage"), (FARPROC)First);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(12)), (FARPROC)Second);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(78)), (FARPROC)First);
    EXPECT_EQ(GetProcAddress(m, "Both"), (FARPROC)First);
    EXPECT_EQ(GetProcAddress(m, "crackTestMessage"), (FARPROC)NULL);  // names keep their case
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(13)), (FARPROC)NULL);
    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileName(m, path, sizeof path), 0u);
    EXPECT_NE(strstr(path, "TestLib.DLL"), (char *)NULL);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandle("TestLib.dll"), (HMODULE)NULL);
    EXPECT_EQ(LoadLibrary("Missing.DLL"), (HMODULE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
}

TEST(Modules, TheExecutableExportsItsOwnNamesOnly)
{
    HMODULE exe = GetModuleHandle(NULL);
    ASSERT_NE(exe, (HMODULE)NULL);
    auto fn = reinterpret_cast<int (*)(int)>(reinterpret_cast<void *>(GetProcAddress(exe, "KernelTestExport")));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(5), 15);
    EXPECT_EQ(GetProcAddress(exe, "printf"), (FARPROC)NULL);  // the C library's, not ours
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(NULL, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_NE(strstr(path, "test_kernel"), (char *)NULL);
    // Five bytes hold four characters and the terminator, so the call returns the buffer size, 5,
    // while strlen gives 4.
    EXPECT_EQ(GetModuleFileName(NULL, path, 5), 5u);  // truncated
    EXPECT_EQ(strlen(path), 4u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}
