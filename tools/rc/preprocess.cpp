// The preprocessor: #include, #define, #undef and the conditionals, over
// the .rc and the id headers it includes. A header (.h, .c) contributes
// only its directives, so that headers shared with C++ code can be read.
#include "rc.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace rc {

// Turns a resource script into one flat token list. run hands the main file to processFile, which
// cuts the text into logical lines, obeys the directives and passes the remaining live lines
// through lexLine and expand into out. An #include calls processFile again, so the tokens of the
// included file land where the directive stood. The nested calls share macros, which is how a
// definition in a header reaches the lines after it. Conditions go through evalCondition to
// CondEval. Tokens carry an index into files rather than a path, and a failure is thrown as Error
// and not caught here.
static bool fileExists(const std::string &p)
{
    struct stat st;
    // A directory with the wanted name does not count, so the search in findFile goes on past it.
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static std::string dirOf(const std::string &p)
{
    size_t slash = p.find_last_of('/');
    // A bare name such as "app.rc" gives ".", so callers can append "/" and a name without a
    // special case.
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

static bool isHeaderName(const std::string &p)
{
    // The test is on the last extension, in any case: "Ids.H" is a header, "app.rc" is not, and a
    // name without a dot is not.
    size_t dot = p.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = p.substr(dot + 1);
    for (auto &c : ext)
        c = (char)tolower((unsigned char)c);
    return ext == "h" || ext == "hpp" || ext == "c" || ext == "cpp";
}

void Preprocessor::fail(int file, int line, const std::string &text) const
{
    // An index outside files, such as -1, is reported as "?" instead of reading past the vector.
    // The function never returns, so callers need no return or else after it.
    throw Error(file >= 0 && file < (int)files.size() ? files[file] : std::string("?"), line, text);
}

// Looks for an included file and returns an empty string when there is none, leaving it to the
// caller whether that is an error. An absolute name is tried as it stands; a quoted one is tried
// beside the including file first, then in includeDirs in order, where the first match wins. An
// angled name skips the including file's directory.
std::string Preprocessor::findFile(const std::string &rawName, int fromFile, bool angled) const
{
    std::string name = rawName;
    // Scripts may write paths with backslashes; they must become slashes before the test for an
    // absolute name and before joining.
    for (auto &c : name)
        if (c == '\\')
            c = '/';
    if (!name.empty() && name[0] == '/')
        return fileExists(name) ? name : std::string();
    if (!angled && fromFile >= 0) {
        std::string p = dirOf(files[fromFile]) + "/" + name;
        if (fileExists(p))
            return p;
    }
    for (const auto &d : includeDirs) {
        std::string p = d + "/" + name;
        if (fileExists(p))
            return p;
    }
    return std::string();
}

std::vector<Token> Preprocessor::run(const std::string &path)
{
    // Only the token list is cleared. Entries the caller has already put in macros stay, and so
    // act as definitions made before the first line.
    out.clear();
    processFile(path);
    // The list closes with an End token, even for an empty input, so a reader has a token to stop
    // at. It points at the last line of the main file, which is file 0 because processFile adds it
    // to files before anything it includes.
    Token end;
    end.kind = Tok::End;
    end.file = 0;
    end.line = mainLastLine;
    out.push_back(end);
    return out;
}

// Splits one logical line into tokens. Comments were removed by the caller.
std::vector<Token> Preprocessor::lexLine(const std::string &s, int file, int line) const
{
    std::vector<Token> toks;
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        if (isspace(c)) {
            i++;
            continue;
        }
        Token t;
        t.file = file;
        t.line = line;
        if (isalpha(c) || c == '_') {
            size_t j = i;
            while (j < n && (isalnum((unsigned char)s[j]) || s[j] == '_'))
                j++;
            // L"..." is a wide string in .rc files; the text is the same to us.
            if (j - i == 1 && c == 'L' && j < n && s[j] == '"') {
                // Only the prefix is dropped: i now stands on the quote, and the next pass reads
                // the string itself.
                i = j;
                continue;
            }
            t.kind = Tok::Ident;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (isdigit(c)) {
            size_t j = i;
            long v = 0;
            // Hexadecimal digits are shifted in on unsigned values, so a full-width number does
            // not overflow a signed shift. 0x1F goes 1, then 1 << 4 | 15 = 31. At least one digit
            // must follow the x.
            if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                j = i + 2;
                if (j >= n || !isxdigit((unsigned char)s[j]))
                    fail(file, line, "bad hexadecimal number");
                while (j < n && isxdigit((unsigned char)s[j])) {
                    int d = isdigit((unsigned char)s[j]) ? s[j] - '0' : (tolower((unsigned char)s[j]) - 'a' + 10);
                    v = (long)(((unsigned long)v << 4) | (unsigned long)d);
                    j++;
                }
            } else {
                while (j < n && isdigit((unsigned char)s[j])) {
                    v = v * 10 + (s[j] - '0');
                    j++;
                }
            }
            // Suffixes may come in any order and number. An L is remembered in isLong; a U is
            // accepted but leaves no mark.
            while (j < n && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) {
                if (s[j] == 'L' || s[j] == 'l')
                    t.isLong = true;
                j++;
            }
            // A letter, digit or underscore straight after the number is an error and not the
            // start of a new token. For 12ab the message quotes 12a, up to the first character
            // that does not fit.
            if (j < n && (isalnum((unsigned char)s[j]) || s[j] == '_'))
                fail(file, line, "bad number '" + s.substr(i, j + 1 - i) + "'");
            t.kind = Tok::Number;
            t.value = v;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (c == '"') {
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(file, line, "unterminated string");
                char d = s[j];
                if (d == '"') {
                    // The quotes must touch for this: "a""b" gives a"b, while "a" "b" ends the
                    // first string and is joined further down to ab.
                    if (j + 1 < n && s[j + 1] == '"') { // "" is a quote inside the text
                        v += '"';
                        j += 2;
                        continue;
                    }
                    j++;
                    break;
                }
                if (d == '\\' && j + 1 < n) {
                    char e = s[j + 1];
                    j += 2;
                    switch (e) {
                    case 'n': v += '\n'; break;
                    case 't': v += '\t'; break;
                    case 'r': v += '\r'; break;
                    case 'a': v += '\b'; break; // right alignment in menu texts
                    case '\\': v += '\\'; break;
                    case '"': v += '"'; break;
                    // At most two digits are taken, so \x41B is the byte 0x41 followed by the
                    // letter B.
                    case 'x': {
                        int val = 0, k = 0;
                        while (k < 2 && j < n && isxdigit((unsigned char)s[j])) {
                            int d2 = isdigit((unsigned char)s[j]) ? s[j] - '0' : (tolower((unsigned char)s[j]) - 'a' + 10);
                            val = val * 16 + d2;
                            j++;
                            k++;
                        }
                        v += (char)val;
                        break;
                    }
                    default:
                        // Octal takes up to three digits including the one already in e: \101 is
                        // 1, then 8, then 65.
                        if (e >= '0' && e <= '7') {
                            int val = e - '0', k = 1;
                            while (k < 3 && j < n && s[j] >= '0' && s[j] <= '7') {
                                val = val * 8 + (s[j] - '0');
                                j++;
                                k++;
                            }
                            v += (char)val;
                        } else {
                            // An unknown escape keeps its backslash, so \i stays two characters.
                            v += '\\';
                            v += e;
                        }
                    }
                    continue;
                }
                v += d;
                j++;
            }
            // Adjacent strings join, as in C.
            if (!toks.empty() && toks.back().kind == Tok::String && toks.back().line == line) {
                toks.back().text += v;
                i = j;
                continue;
            }
            t.kind = Tok::String;
            t.text = v;
            i = j;
        } else {
            // Operators of two characters are made into one token here, because CondEval compares
            // whole token texts: its test for "<" must not match the start of "<=" or "<<".
            // Nothing longer is formed, and any other character stands alone.
            t.kind = Tok::Punct;
            t.text = std::string(1, (char)c);
            if ((c == '&' || c == '|') && i + 1 < n && s[i + 1] == (char)c) {
                t.text += (char)c;
                i++;
            } else if ((c == '=' || c == '!' || c == '<' || c == '>') && i + 1 < n && s[i + 1] == '=') {
                t.text += '=';
                i++;
            } else if ((c == '<' || c == '>') && i + 1 < n && s[i + 1] == (char)c) {
                t.text += (char)c;
                i++;
            }
            i++;
        }
        toks.push_back(t);
    }
    return toks;
}

// Copies tokens to dest, replacing object-like macros by their bodies, which are expanded in turn.
// active holds the names being expanded: with A defined as B and B as A, the inner A is found
// there and copied as a plain name, which ends the recursion. Bodies are looked up at the point of
// use, so a macro may name another that is defined after it. An empty body makes the name
// disappear.
void Preprocessor::expand(const std::vector<Token> &in, std::vector<Token> &dest, std::set<std::string> &active, int file, int line) const
{
    for (const auto &t : in) {
        if (t.kind == Tok::Ident && !active.count(t.text)) {
            auto m = macros.find(t.text);
            if (m != macros.end() && !m->second.functionLike) {
                active.insert(t.text);
                std::vector<Token> body = m->second.body;
                for (auto &b : body) {
                    b.file = file;
                    b.line = line;
                }
                expand(body, dest, active, file, line);
                // The name is barred only inside its own body; a second use later on the same line
                // expands again.
                active.erase(t.text);
                continue;
            }
        }
        // Tokens take the position of the use, not of the #define, so later errors point at the
        // line that used the macro.
        Token u = t;
        u.file = file;
        u.line = line;
        dest.push_back(u);
    }
}

// #if expressions: integers, defined(), the C operators.
namespace {
// Evaluates an expression by recursive descent. Each level reads its operands from the next
// tighter one, from expr (||) down to primary, and i is the shared cursor, left on the first token
// a level cannot use. The loops make operators group to the left: 8 / 4 / 2 is 2 / 2 = 1. There is
// no level for ?: or ^, which evalCondition then rejects as junk. The token vector is held by
// reference and must outlive the evaluator.
struct CondEval {
    const std::vector<Token> &t;
    size_t i = 0;
    const Preprocessor &pp;
    int file, line;
    CondEval(const std::vector<Token> &t, const Preprocessor &pp, int file, int line) : t(t), pp(pp), file(file), line(line) {}
    bool isP(const char *p) const { return i < t.size() && t[i].kind == Tok::Punct && t[i].text == p; }
    long primary()
    {
        if (i >= t.size())
            pp.fail(file, line, "incomplete #if expression");
        const Token &k = t[i];
        if (isP("(")) {
            i++;
            long v = expr();
            if (!isP(")"))
                pp.fail(file, line, "missing ')' in #if");
            i++;
            return v;
        }
        // Unary operators apply to a primary and not to an expr, so !A == 0 means (!A) == 0.
        if (isP("!")) { i++; return !primary(); }
        if (isP("-")) { i++; return -primary(); }
        if (isP("~")) { i++; return ~primary(); }
        if (k.kind == Tok::Number) { i++; return k.value; }
        if (k.kind == Tok::Ident) {
            i++;
            long v = 0;
            if (builtinConstant(k.text, &v))
                return v;
            return 0; // an unknown name is 0, as in C
        }
        pp.fail(file, line, "bad token '" + k.text + "' in #if");
    }
    // The operator is noted in d before i moves on, since isP looks at the current token. The
    // divisor is checked before it is used, so a zero becomes an error with a position.
    long mul() { long v = primary(); for (;;) { if (isP("*")) { i++; v *= primary(); } else if (isP("/") || isP("%")) { bool d = isP("/"); i++; long r = primary(); if (r == 0) pp.fail(file, line, "division by zero in #if"); v = d ? v / r : v % r; } else return v; } }
    long add() { long v = mul(); for (;;) { if (isP("+")) { i++; v += mul(); } else if (isP("-")) { i++; v -= mul(); } else return v; } }
    long shift() { long v = add(); for (;;) { if (isP("<<")) { i++; v <<= add(); } else if (isP(">>")) { i++; v >>= add(); } else return v; } }
    long rel() { long v = shift(); for (;;) { if (isP("<")) { i++; v = v < shift(); } else if (isP(">")) { i++; v = v > shift(); } else if (isP("<=")) { i++; v = v <= shift(); } else if (isP(">=")) { i++; v = v >= shift(); } else return v; } }
    long eq() { long v = rel(); for (;;) { if (isP("==")) { i++; v = v == rel(); } else if (isP("!=")) { i++; v = v != rel(); } else return v; } }
    long band() { long v = eq(); while (isP("&")) { i++; v &= eq(); } return v; }
    long bor() { long v = band(); while (isP("|")) { i++; v |= band(); } return v; }
    // The right side is read into r first. Written as v && bor(), C++ would skip the call when v
    // is 0, and the operand's tokens would stay unread. The same holds for || in expr.
    long land() { long v = bor(); while (isP("&&")) { i++; long r = bor(); v = v && r; } return v; }
    long expr() { long v = land(); while (isP("||")) { i++; long r = land(); v = v || r; } return v; }
};
} // namespace

// Works in three steps: replace defined, expand macros, evaluate. With A defined as 2, "defined(A)
// && A > 1" becomes 1 && A > 1, then 1 && 2 > 1, which is 1.
long Preprocessor::evalCondition(const std::vector<Token> &raw, int file, int line) const
{
    // defined(X) is resolved before expansion, so that X itself is not expanded.
    std::vector<Token> pre;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i].kind == Tok::Ident && raw[i].text == "defined") {
            size_t j = i + 1;
            bool paren = j < raw.size() && raw[j].kind == Tok::Punct && raw[j].text == "(";
            if (paren)
                j++;
            if (j >= raw.size() || raw[j].kind != Tok::Ident)
                fail(file, line, "defined needs a name");
            Token v;
            v.kind = Tok::Number;
            // Only macros counts here, including function-like ones. A name known just to
            // builtinConstant is not defined, though it has a value in the expression.
            v.value = macros.count(raw[j].text) ? 1 : 0;
            pre.push_back(v);
            if (paren) {
                j++;
                if (j >= raw.size() || raw[j].text != ")")
                    fail(file, line, "missing ')' after defined");
            }
            // j is the last token used, the name or the closing parenthesis; the loop's i++ steps
            // past it.
            i = j;
            continue;
        }
        pre.push_back(raw[i]);
    }
    std::vector<Token> toks;
    std::set<std::string> active;
    expand(pre, toks, active, file, line);
    CondEval e(toks, *this, file, line);
    long v = e.expr();
    // The evaluator stops quietly at a token it cannot use, so leftovers such as the second number
    // in "1 2" are caught here.
    if (e.i != toks.size())
        fail(file, line, "junk at the end of #if expression");
    return v;
}

// Removes comments from a file's text, keeping line breaks, and joins
// lines ended by a backslash (their line numbers stay those of the first).
static std::vector<std::string> logicalLines(const std::string &text, std::vector<int> &lineNos)
{
    // lines and lineNos grow together, one number per line. The order of the tests below matters:
    // block comments first, then strings, then comment starts, so that // inside quotes is text
    // and a quote inside a comment opens nothing.
    std::vector<std::string> lines;
    std::string cur;
    int line = 1, curStart = 1;
    bool inBlock = false, inString = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (inBlock) {
            if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                inBlock = false;
                i++;
                cur += ' ';
            } else if (c == '\n') {
                line++;
            }
            continue;
        }
        if (c == '\r')
            continue;
        if (inString) {
            cur += c;
            if (c == '"')
                inString = false;
            else if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                cur += text[++i];
            } else if (c == '\n') { // the lexer reports the unterminated string
                // The line break was appended above with the other string characters and is taken
                // off again. Leaving the string state keeps one missing quote from swallowing the
                // rest of the file.
                cur.pop_back();
                inString = false;
                lines.push_back(cur);
                lineNos.push_back(curStart);
                cur.clear();
                line++;
                curStart = line;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            cur += c;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                i++;
            // Steps back so that the loop's i++ lands on the line break, which must still end the
            // logical line.
            i--;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            inBlock = true;
            i++;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
            i += text[i + 1] == '\r' ? 2 : 1;
            line++;
            continue;
        }
        if (c == '\n') {
            lines.push_back(cur);
            lineNos.push_back(curStart);
            cur.clear();
            line++;
            curStart = line;
            continue;
        }
        cur += c;
    }
    // The last line may lack a line break.
    if (!cur.empty()) {
        lines.push_back(cur);
        lineNos.push_back(curStart);
    }
    return lines;
}

void Preprocessor::processFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(path, 0, "cannot read the file");
    std::stringstream ss;
    ss << in.rdbuf();
    // The main file counts as level 1, so 32 files may be open at once and the next one fails.
    // This is also what stops a header that includes itself without a guard.
    if (++depth > 32)
        throw Error(path, 0, "#include nested too deeply");
    // The index is kept rather than a reference, because nested includes add to files and may move
    // its contents. A file included twice gets two entries.
    int file = (int)files.size();
    files.push_back(path);
    bool headerOnly = isHeaderName(path);

    // One entry per open #if: is this branch taken, was any branch taken,
    // was the enclosing region live, has #else been seen.
    struct Cond { bool taken, anyTaken, outerLive, sawElse; int line; };
    std::vector<Cond> conds;
    // The innermost entry is enough: outerLive was computed by this same test when the entry was
    // opened, so it already covers the levels further out.
    auto live = [&]() { return conds.empty() || (conds.back().taken && conds.back().outerLive); };

    std::vector<int> lineNos;
    std::vector<std::string> lines = logicalLines(ss.str(), lineNos);
    if (depth == 1)
        mainLastLine = lineNos.empty() ? 1 : lineNos.back();
    for (size_t li = 0; li < lines.size(); li++) {
        const std::string &s = lines[li];
        int line = lineNos[li];
        size_t p = s.find_first_not_of(" \t\f\v");
        if (p != std::string::npos && s[p] == '#') {
            size_t q = s.find_first_not_of(" \t", p + 1);
            size_t e = q;
            // After a lone # both q and e are npos; the loop does not run, dir and rest stay
            // empty, and the line is skipped as an empty directive.
            while (e < s.size() && (isalnum((unsigned char)s[e]) || s[e] == '_'))
                e++;
            std::string dir = q == std::string::npos ? std::string() : s.substr(q, e - q);
            std::string rest = e < s.size() ? s.substr(e) : std::string();
            // Conditionals are handled before the live() test, because those in a skipped region
            // must still be stacked for each #endif to close the right one.
            if (dir == "ifdef" || dir == "ifndef") {
                auto t = lexLine(rest, file, line);
                if (live() && (t.empty() || t[0].kind != Tok::Ident))
                    fail(file, line, "#" + dir + " needs a name");
                bool def = !t.empty() && macros.count(t[0].text);
                bool take = dir == "ifdef" ? def : !def;
                conds.push_back({take, take, live(), false, line});
            } else if (dir == "if") {
                // In a skipped region the expression is not evaluated, so it may hold things that
                // would fail.
                bool take = live() ? evalCondition(lexLine(rest, file, line), file, line) != 0 : false;
                conds.push_back({take, take, live(), false, line});
            } else if (dir == "elif") {
                if (conds.empty() || conds.back().sawElse)
                    fail(file, line, "#elif without #if");
                Cond &c = conds.back();
                // Once a branch has been taken the later conditions are not evaluated. For #if 0,
                // #elif 1, #else: the #elif sets taken and anyTaken, and the #else then gets taken
                // = !anyTaken = false.
                if (c.anyTaken || !c.outerLive) {
                    c.taken = false;
                } else {
                    c.taken = evalCondition(lexLine(rest, file, line), file, line) != 0;
                    c.anyTaken = c.taken;
                }
            } else if (dir == "else") {
                if (conds.empty() || conds.back().sawElse)
                    fail(file, line, "#else without #if");
                Cond &c = conds.back();
                c.taken = !c.anyTaken;
                c.anyTaken = true;
                c.sawElse = true;
            } else if (dir == "endif") {
                if (conds.empty())
                    fail(file, line, "#endif without #if");
                conds.pop_back();
            } else if (!live()) {
                // In a skipped region definitions, includes, #error and even unknown directives
                // have no effect.
                continue;
            } else if (dir == "define") {
                size_t a = rest.find_first_not_of(" \t");
                size_t b = a;
                while (b < rest.size() && (isalnum((unsigned char)rest[b]) || rest[b] == '_'))
                    b++;
                // The npos test has to come first, since rest[a] is read last. b == a means the
                // name starts with a character that cannot be in an identifier.
                if (a == std::string::npos || b == a || isdigit((unsigned char)rest[a]))
                    fail(file, line, "#define needs a name");
                Macro m;
                std::string name = rest.substr(a, b - a);
                // The parenthesis must touch the name, as in C: "#define A (1)" is an ordinary
                // macro whose body is ( 1 ).
                if (b < rest.size() && rest[b] == '(') {
                    m.functionLike = true; // kept so that #ifdef sees it; never expanded
                } else {
                    m.body = lexLine(rest.substr(b), file, line);
                }
                // A second #define of the same name replaces the first without a message.
                macros[name] = m;
            } else if (dir == "undef") {
                auto t = lexLine(rest, file, line);
                if (t.empty() || t[0].kind != Tok::Ident)
                    fail(file, line, "#undef needs a name");
                macros.erase(t[0].text);
            } else if (dir == "include") {
                size_t a = rest.find_first_not_of(" \t");
                if (a == std::string::npos)
                    fail(file, line, "#include needs a file name");
                char open = rest[a];
                char close = open == '<' ? '>' : '"';
                size_t b = rest.find(close, a + 1);
                if ((open != '"' && open != '<') || b == std::string::npos)
                    fail(file, line, "#include needs \"file\" or <file>");
                std::string name = rest.substr(a + 1, b - a - 1);
                std::string found = findFile(name, file, open == '<');
                if (found.empty()) {
                    // System headers (<windows.h> and the like) are not needed:
                    // the compiler knows the constants of the interface.
                    if (open == '<')
                        continue;
                    fail(file, line, "cannot find include file \"" + name + "\"");
                }
                // Tokens go to the same out and definitions stay in macros after the return. Files
                // already read are not remembered, so a header included again is read again and
                // depends on its own #ifndef guard.
                processFile(found);
            } else if (dir == "error") {
                fail(file, line, "#error" + rest);
            } else if (dir == "pragma" || dir == "line" || dir.empty()) {
                continue;
            } else {
                fail(file, line, "unknown directive #" + dir);
            }
            continue;
        }
        if (!live() || headerOnly)
            continue;
        std::vector<Token> toks = lexLine(s, file, line);
        // The set starts empty for each line, as no expansion is in progress between lines.
        std::set<std::string> active;
        expand(toks, out, active, file, line);
    }
    // conds is local to the call, so a conditional must be closed in the file that opened it. The
    // error names the line of the innermost one left open.
    if (!conds.empty())
        fail(file, conds.back().line, "#if without #endif");
    depth--;
}

} // namespace rc
