// The resource compiler's shared records: tokens from the preprocessor,
// compiled resources for the writer, and the error that stops a run.
#ifndef PELLORA_RC_H
#define PELLORA_RC_H

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// A failure that names where it happened; main prints it as
// "file:line: error: text".
struct Error : std::runtime_error {
    std::string file;
    int line;
    Error(const std::string &file, int line, const std::string &text)
        : std::runtime_error(text), file(file), line(line) {}
};

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier or punctuation; string contents with escapes resolved (bytes as written)
    long value = 0;    // numbers
    bool isLong = false;
    int file = 0;      // index into Preprocessor::files
    int line = 0;
};

struct Macro {
    std::vector<Token> body;
    bool functionLike = false;
};

// Reads the .rc and what it includes, obeys the directives and hands the
// parser a flat list of tokens with every object-like macro expanded.
class Preprocessor {
public:
    std::vector<std::string> includeDirs;
    std::vector<std::string> files;     // every file read, for errors and the depfile
    mutable std::vector<std::string> dataFiles; // bitmap, icon, cursor and data files read, for the depfile
    std::map<std::string, Macro> macros;

    std::vector<Token> run(const std::string &path);
    [[noreturn]] void fail(int file, int line, const std::string &text) const;
    std::string findFile(const std::string &name, int fromFile, bool angled) const;

private:
    std::vector<Token> out;
    int depth = 0;
    int mainLastLine = 0; // where the end of the input is reported
    void processFile(const std::string &path);
    std::vector<Token> lexLine(const std::string &text, int file, int line) const;
    void expand(const std::vector<Token> &in, std::vector<Token> &dest, std::set<std::string> &active, int file, int line) const;
    long evalCondition(const std::vector<Token> &toks, int file, int line) const;
};

// A resource name or type: a number, or an upper-cased name.
struct ResId {
    bool isName = false;
    uint16_t id = 0;
    std::string name;
};

struct Resource {
    ResId type;
    ResId name;
    std::vector<uint8_t> data;
};

// Turns tokens into resources; reads the bitmap, cursor and icon files.
std::vector<Resource> parse(const std::vector<Token> &tokens, const Preprocessor &pp);

// Writes the generated C++ source: the resource bytes, the table and its
// registration with the layer.
std::string emitSource(const std::vector<Resource> &res, const std::string &sourceName, const std::string &function);

// Win32 constants the .rc syntax uses (styles, virtual keys, dialog ids),
// looked up when an identifier is not a macro.
bool builtinConstant(const std::string &name, long *value);

// Text of a .rc file (UTF-8, or cp1252 where it is not valid UTF-8) as UTF-16.
std::u16string toUtf16(const std::string &bytes);

} // namespace rc

#endif
