// The resource compiler's errors name the file and line, and a failed run
// writes no output. (What compiles is checked by loading it: the
// tests in platform/ui.)
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// Runs the resource compiler as a child process on faulty input and checks its exit status and its
// messages. Compile gathers both in an RcRun, and the first test also checks through Exists that
// no output was written.
struct RcRun {
    int status;
    std::string err;
};

RcRun Compile(const std::string &rcFile, const std::string &out)
{
    // popen reads standard output only, so the errors are redirected into it. The quotes keep a
    // path with spaces in one piece.
    std::string cmd = std::string("'") + RC_PROGRAM + "' -o '" + out + "' '" + rcFile + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    RcRun r{-1, ""};
    if (!p)
        return r;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p))
        r.err += buf.data();
    int st = pclose(p);
    // A child ended by a signal gives -1, so a crash cannot pass for the expected status 1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(ResourceCompiler, ErrorsNameFileAndLine)
{
    const std::string dir = std::string(PELLORA_FIXTURES) + "/rc/";
    // where holds the file and line expected in the message. For bad_include.rc that is the
    // included header, bad_ids.h, and not the .rc file given to the compiler.
    struct Case { const char *file; const char *where; const char *text; } cases[] = {
        {"undefined_id.rc", "undefined_id.rc:4: error:", "undefined symbol 'IDC_NOWHERE'"},
        {"unterminated_menu.rc", "unterminated_menu.rc:5: error:", "menu without END"},
        {"bad_include.rc", "bad_ids.h:3: error:", "#define needs a name"},
        {"duplicate_string.rc", "duplicate_string.rc:4: error:", "duplicate string id 1"},
        {"missing_bitmap.rc", "missing_bitmap.rc:3: error:", "cannot find file \"no-such-file.bmp\""},
        {"bad_accelerator.rc", "bad_accelerator.rc:3: error:", "SHIFT and CONTROL need VIRTKEY"},
    };
    const std::string out = std::string(PELLORA_BINARY_DIR) + "/rc_test_out.cpp";
    for (const auto &c : cases) {
        // An output left from an earlier run would make the Exists check below fail.
        remove(out.c_str());
        RcRun r = Compile(dir + c.file, out);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out)) << c.file;
    }
}

TEST(ResourceCompiler, MissingInputIsAnError)
{
    RcRun r = Compile(std::string(PELLORA_FIXTURES) + "/rc/none.rc", std::string(PELLORA_BINARY_DIR) + "/rc_none.cpp");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.rc: error: cannot read the file"), std::string::npos) << r.err;
}

} // namespace
