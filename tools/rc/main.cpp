// rc: compiles a .rc file into a C++ source that links its resources
// into a program.
//   rc [-I DIR]... [-D NAME[=VALUE]]... [--function NAME] [--depfile FILE] -o OUT.cpp IN.rc
// Errors are printed as "file:line: error: text"; the output is then not written.
#include "rc.h"

#include <cstdio>
#include <cstring>
#include <fstream>

// The return value is the exit status for a bad command line, 2. Errors in the resource script or
// in writing the results give 1, so a build can tell the two apart.
static int usage()
{
    fprintf(stderr, "usage: rc [-I DIR]... [-D NAME[=VALUE]]... [--function NAME] [--depfile FILE] -o OUT.cpp IN.rc\n");
    return 2;
}

static std::string baseName(const std::string &p)
{
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Writes to a temporary file beside the target and renames it over the target as the last step, so
// a failed write leaves an earlier output as it was.
static bool writeFile(const std::string &path, const std::string &text)
{
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before rename() runs. The flush inside it brings out
        // write errors that buffering would otherwise hide.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        if (!out.flush())
            return false;
    }
    return rename(tmp.c_str(), path.c_str()) == 0;
}

int main(int argc, char **argv)
{
    rc::Preprocessor pp;
    std::string input, output, function, depfile;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Accepts both "-Idir" and "-I dir". In the second form it advances the loop's own i, so
        // the value is not read again as an argument.
        auto value = [&](const std::string &opt) -> std::string {
            if (a.size() > opt.size())
                return a.substr(opt.size());
            if (i + 1 >= argc)
                throw std::string("missing value after " + opt);
            return argv[++i];
        };
        try {
            if (a.rfind("-I", 0) == 0) {
                pp.includeDirs.push_back(value("-I"));
            } else if (a.rfind("-D", 0) == 0) {
                std::string d = value("-D");
                size_t eq = d.find('=');
                rc::Macro m;
                if (eq != std::string::npos) {
                    rc::Token t;
                    t.kind = rc::Tok::Number;
                    // Base 0 lets the prefix choose the radix: -D N=0x10 gives 16.
                    t.value = strtol(d.c_str() + eq + 1, nullptr, 0);
                    t.text = d.substr(eq + 1);
                    m.body.push_back(t);
                }
                // Without '=' eq is npos, so substr() takes the whole argument and the macro is
                // defined with an empty body.
                pp.macros[d.substr(0, eq)] = m;
            } else if (a == "-o") {
                output = value("-o");
            } else if (a == "--function") {
                function = value("--function");
            } else if (a == "--depfile") {
                depfile = value("--depfile");
            } else if (!a.empty() && a[0] == '-') {
                return usage();
            } else if (input.empty()) {
                input = a;
            } else {
                return usage();
            }
        } catch (const std::string &e) {
            fprintf(stderr, "rc: %s\n", e.c_str());
            return 2;
        }
    }
    if (input.empty() || output.empty())
        return usage();
    try {
        std::vector<rc::Token> tokens = pp.run(input);
        std::vector<rc::Resource> res = rc::parse(tokens, pp);
        if (!writeFile(output, rc::emitSource(res, baseName(input), function))) {
            fprintf(stderr, "%s: error: cannot write the output\n", output.c_str());
            return 1;
        }
        // Comes after run() and parse(), because parsing adds the bitmaps, icons and other data
        // files it reads to pp.dataFiles.
        if (!depfile.empty()) {
            std::string d = output + ":";
            for (const auto &f : pp.files)
                d += " " + f;
            for (const auto &f : pp.dataFiles)
                d += " " + f;
            if (!writeFile(depfile, d + "\n")) {
                fprintf(stderr, "%s: error: cannot write the dependency file\n", depfile.c_str());
                return 1;
            }
        }
    } catch (const rc::Error &e) {
        // A line of 0 or less means the error belongs to the file as a whole, so no line number is
        // printed.
        if (e.line > 0)
            fprintf(stderr, "%s:%d: error: %s\n", e.file.c_str(), e.line, e.what());
        else
            fprintf(stderr, "%s: error: %s\n", e.file.c_str(), e.what());
        return 1;
    }
    return 0;
}
