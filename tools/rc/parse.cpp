// The statements of a .rc file, compiled into the binary forms Win32
// keeps its resources in: menu templates, DLGTEMPLATE and DLGTEMPLATEEX,
// string-table blocks of 16, accelerator tables, DIBs and the icon and
// cursor groups.
#include "rc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rc {

namespace {

// The 16-bit base type matches ResId::id, which these values are assigned to. Each group type is
// its image type plus 11: 1 becomes 12 and 3 becomes 14.
enum : uint16_t {
    RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_MENU = 4, RT_DIALOG = 5, RT_STRING = 6,
    RT_ACCELERATOR = 9, RT_RCDATA = 10, RT_GROUP_CURSOR = 12, RT_GROUP_ICON = 14,
};

// WS_CAPTION includes the WS_BORDER bit, so or'ing in a caption also gives a border.
const long WS_CHILD = 0x40000000L, WS_VISIBLE = 0x10000000L, WS_TABSTOP = 0x10000L,
           WS_GROUP = 0x20000L, WS_BORDER = 0x800000L, WS_POPUP = 0x80000000L,
           WS_SYSMENU = 0x80000L, WS_CAPTION = 0xC00000L, DS_SETFONT = 0x40;

// Byte buffer in which the templates are built. Values are stored low byte first whatever the
// host's byte order, and higher bits are masked off, so a negative coordinate such as -5 passed to
// w16() is stored as FB FF.
struct Buf {
    std::vector<uint8_t> b;
    void w8(unsigned v) { b.push_back((uint8_t)v); }
    void w16(unsigned v) { w8(v & 0xFF); w8((v >> 8) & 0xFF); }
    void w32(unsigned long v) { w16(v & 0xFFFF); w16((v >> 16) & 0xFFFF); }
    // Writes UTF-16 units and a closing zero word. String-table entries carry a length instead of
    // the zero and so do not go through here.
    void wstr(const std::string &s)
    {
        for (char16_t c : toUtf16(s))
            w16(c);
        w16(0);
    }
    // Pads relative to the start of the buffer, so it gives the right alignment only while the
    // buffer holds one whole template from its first byte.
    void align4()
    {
        while (b.size() % 4)
            w8(0);
    }
};

// A name or an ordinal, as dialog templates and resource names carry them.
struct NameOrOrd {
    bool present = false;
    bool isOrd = false;
    uint16_t ord = 0;
    std::string text;
};

// The first word tells a reader which form follows: 0 for nothing, 0xFFFF for an ordinal in the
// next word, and anything else is the first character of a zero-terminated name. Ordinal 0x80
// comes out as FF FF 80 00.
void writeNameOrOrd(Buf &b, const NameOrOrd &n)
{
    if (!n.present) {
        b.w16(0);
    } else if (n.isOrd) {
        b.w16(0xFFFF);
        b.w16(n.ord);
    } else {
        b.wstr(n.text);
    }
}

// Names are put in upper case before they are stored, so add() finds duplicates that differ only
// in case. The cast keeps bytes above 0x7F from reaching toupper() as negative values, which it
// does not accept.
std::string upper(std::string s)
{
    for (auto &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

bool ieq(const std::string &a, const char *b)
{
    size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i]))
            return false;
    return true;
}

// One line of a menu. A pop-up has children and no id; a separator keeps the default values, with
// zero flags, zero id and empty text.
struct MenuItem {
    unsigned flags = 0;
    unsigned id = 0;
    std::string text;
    std::vector<MenuItem> children;
    bool popup = false;
};

// A dialog control as parsed, before its fields are cut to the widths of the template. The id
// stays a long because DIALOGEX stores 32 bits and DIALOG 16.
struct Control {
    unsigned long style = 0, exStyle = 0, helpId = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    long id = 0;
    NameOrOrd cls, text;
};

// Recursive-descent parser over one token list. Methods read at index i and leave it on the first
// token they did not use. Finished resources collect in res, except strings, which wait in their
// own map until run() has seen every STRINGTABLE and can group them.
class Parser {
public:
    Parser(const std::vector<Token> &t, const Preprocessor &pp) : t(t), pp(pp) {}
    std::vector<Resource> run();

private:
    // Held by reference, so the list must outlive the parser. It does not change during parsing,
    // which is why Token references taken before i moves on stay valid for later error messages.
    const std::vector<Token> &t;
    const Preprocessor &pp;
    size_t i = 0;
    std::vector<Resource> res;
    // Keyed by string id over all STRINGTABLE statements together, so an id may appear once in the
    // whole input, not once per table.
    std::map<uint16_t, std::pair<std::string, const Token *>> strings;
    // Ids for the single images inside icons and cursors. They run on across statements: an icon
    // of three images takes 1 to 3, and the next icon starts at 4.
    uint16_t nextIconId = 1, nextCursorId = 1;

    // Has no bounds check: the list must finish with a Tok::End token, and the loops that read up
    // to END test for it so that they never step past it.
    const Token &cur() const { return t[i]; }
    // Reports the current token's position. Once the offending token has been consumed, use
    // failAt() with a saved reference, or the message may name a later line.
    [[noreturn]] void fail(const std::string &msg) const { pp.fail(cur().file, cur().line, msg); }
    [[noreturn]] void failAt(const Token &k, const std::string &msg) const { pp.fail(k.file, k.line, msg); }
    bool isP(const char *p) const { return cur().kind == Tok::Punct && cur().text == p; }
    bool isKw(const char *k) const { return cur().kind == Tok::Ident && ieq(cur().text, k); }
    void expectP(const char *p)
    {
        if (!isP(p))
            fail(std::string("expected '") + p + "' but found " + describe(cur()));
        i++;
    }
    bool skipComma()
    {
        if (isP(",")) {
            i++;
            return true;
        }
        return false;
    }
    static std::string describe(const Token &k)
    {
        switch (k.kind) {
        case Tok::End: return "the end of the file";
        case Tok::String: return "\"" + k.text + "\"";
        default: return "'" + k.text + "'";
        }
    }
    bool isBegin() const { return isKw("BEGIN") || isP("{"); }
    bool isEnd() const { return isKw("END") || isP("}"); }
    void expectBegin()
    {
        if (!isBegin())
            fail("expected BEGIN but found " + describe(cur()));
        i++;
    }

    long primary();
    long mulExpr();
    long addExpr();
    long andExpr();
    long expr();
    unsigned long styleExpr(unsigned long defaults);
    std::string string(const char *what);
    ResId resName();
    void skipLoadOptions();
    void skipOptionalStatements();
    void add(ResId type, ResId name, std::vector<uint8_t> data, const Token &at);
    std::vector<uint8_t> readFile(const Token &nameTok);

    void stringTable();
    void menu(ResId name, const Token &at);
    void menuItems(std::vector<MenuItem> &items);
    void dialog(ResId name, bool ex, const Token &at);
    Control control(bool ex);
    void accelerators(ResId name, const Token &at);
    void bitmap(ResId name, const Token &at);
    void iconOrCursor(ResId name, bool cursor, const Token &at);
    void userData(ResId type, ResId name, const Token &at);
};

// Handles the tightest-binding parts: parentheses, unary signs, numbers and named constants. Unary
// operators recurse, so "-~1" is read as -(~1), which is 2. An unknown identifier is an error
// here, not zero.
long Parser::primary()
{
    const Token &k = cur();
    if (isP("(")) {
        i++;
        long v = expr();
        expectP(")");
        return v;
    }
    if (isP("-")) { i++; return -primary(); }
    if (isP("+")) { i++; return primary(); }
    if (isP("~")) { i++; return ~primary(); }
    if (k.kind == Tok::Number) {
        i++;
        return k.value;
    }
    if (k.kind == Tok::Ident) {
        long v;
        if (builtinConstant(k.text, &v)) {
            i++;
            return v;
        }
        fail("undefined symbol '" + k.text + "'");
    }
    fail("expected a number but found " + describe(k));
}

// Loops instead of recursing on the right so that operators of equal rank group from the left: 12
// / 3 * 2 is 8, not 2.
long Parser::mulExpr()
{
    long v = primary();
    for (;;) {
        if (isP("*")) {
            i++;
            v *= primary();
        } else if (isP("/")) {
            i++;
            long r = primary();
            if (r == 0)
                fail("division by zero");
            v /= r;
        } else {
            return v;
        }
    }
}

long Parser::addExpr()
{
    long v = mulExpr();
    for (;;) {
        if (isP("+")) { i++; v += mulExpr(); }
        else if (isP("-")) { i++; v -= mulExpr(); }
        else return v;
    }
}

long Parser::andExpr()
{
    long v = addExpr();
    while (isP("&")) {
        i++;
        v &= addExpr();
    }
    return v;
}

// The loosest level: '|' binds less tightly than '&', and '&' less tightly than '+' and '-'. So 1
// | 2 + 4 is 1 | 6, which is 7.
long Parser::expr()
{
    long v = andExpr();
    while (isP("|")) {
        i++;
        v |= andExpr();
    }
    return v;
}

// "A | NOT B | C": the terms are or'ed into the defaults, NOT terms taken out.
unsigned long Parser::styleExpr(unsigned long defaults)
{
    // Collecting both sets first makes NOT win wherever it stands. With defaults 0x50010000, "NOT
    // 0x10000 | 0x800000" gives 0x50800000.
    unsigned long on = 0, off = 0;
    for (;;) {
        if (isKw("NOT")) {
            i++;
            // Reads terms with andExpr() because expr() would swallow the '|' and then meet the
            // next NOT as an undefined symbol.
            off |= (unsigned long)andExpr();
        } else {
            on |= (unsigned long)andExpr();
        }
        if (!isP("|"))
            break;
        i++;
    }
    return ((defaults | on) & ~off) & 0xFFFFFFFFUL;
}

// Consumes the token only when it is a string. The argument what is used just for the wording of
// the error.
std::string Parser::string(const char *what)
{
    if (cur().kind != Tok::String)
        fail(std::string("expected ") + what + " (a quoted string) but found " + describe(cur()));
    return t[i++].text;
}

// Reads a resource name or type. A quoted string or an identifier that is no built-in constant
// becomes an upper-case name; everything else is an expression that must fit in 16 bits.
ResId Parser::resName()
{
    ResId r;
    const Token &k = cur();
    if (k.kind == Tok::String) {
        r.isName = true;
        r.name = upper(k.text);
        i++;
    } else if (k.kind == Tok::Ident && !builtinConstant(k.text, nullptr)) {
        r.isName = true;
        r.name = upper(k.text);
        i++;
    } else {
        long v = expr();
        if (v < 0 || v > 0xFFFF)
            failAt(k, "resource id out of range: " + std::to_string(v));
        r.id = (uint16_t)v;
    }
    if (r.isName && r.name.empty())
        failAt(k, "empty resource name");
    return r;
}

// Accepts these words in any number and order and drops them; none of them affects the output.
void Parser::skipLoadOptions()
{
    static const char *opts[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE", "PURE", "IMPURE", "SHARED", "NONSHARED"};
    for (;;) {
        bool hit = false;
        for (const char *o : opts)
            if (isKw(o)) {
                i++;
                hit = true;
                break;
            }
        if (!hit)
            return;
    }
}

// Parses the values so that mistakes in them are still reported, then discards them. The resources
// produced carry no language, version or characteristics.
void Parser::skipOptionalStatements()
{
    for (;;) {
        if (isKw("LANGUAGE")) {
            i++;
            expr();
            expectP(",");
            expr();
        } else if (isKw("CHARACTERISTICS") || isKw("VERSION")) {
            i++;
            expr();
        } else {
            return;
        }
    }
}

// A resource is identified by type and name together, so a menu 1 and a dialog 1 can coexist. The
// token is passed in to place the error at the start of the statement, which has been read to its
// end by now.
void Parser::add(ResId type, ResId name, std::vector<uint8_t> data, const Token &at)
{
    for (const auto &r : res)
        if (r.type.isName == type.isName && r.type.id == type.id && r.type.name == type.name &&
            r.name.isName == name.isName && r.name.id == name.id && r.name.name == name.name)
            failAt(at, "duplicate resource " + (name.isName ? name.name : std::to_string(name.id)));
    res.push_back({type, name, std::move(data)});
}

// Reads the whole file as raw bytes. The search gets the file the name was written in as well as
// the name, because that may be an included file and not the main input.
std::vector<uint8_t> Parser::readFile(const Token &nameTok)
{
    std::string path = pp.findFile(nameTok.text, nameTok.file, false);
    if (path.empty())
        failAt(nameTok, "cannot find file \"" + nameTok.text + "\"");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        failAt(nameTok, "cannot read file \"" + nameTok.text + "\"");
    // Recorded only once the file has opened. The caller lists these paths as dependencies of the
    // output.
    pp.dataFiles.push_back(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<Resource> Parser::run()
{
    while (cur().kind != Tok::End) {
        // LANGUAGE and STRINGTABLE have no name in front, so they are tested first; resName()
        // would otherwise take the keyword itself as a resource name.
        if (isKw("LANGUAGE")) {
            skipOptionalStatements();
            continue;
        }
        if (isKw("STRINGTABLE")) {
            i++;
            stringTable();
            continue;
        }
        // Kept for errors found after the statement has been parsed, such as a duplicate resource.
        const Token &at = cur();
        ResId name = resName();
        const Token &kind = cur();
        if (kind.kind == Tok::End)
            fail("expected a resource type after the name");
        if (kind.kind == Tok::Ident) {
            std::string k = upper(kind.text);
            // The type keyword is consumed here, so the handlers below start right after it.
            i++;
            if (k == "MENU") { menu(name, at); continue; }
            if (k == "DIALOG") { dialog(name, false, at); continue; }
            if (k == "DIALOGEX") { dialog(name, true, at); continue; }
            if (k == "ACCELERATORS") { accelerators(name, at); continue; }
            if (k == "BITMAP") { bitmap(name, at); continue; }
            if (k == "ICON") { iconOrCursor(name, false, at); continue; }
            if (k == "CURSOR") { iconOrCursor(name, true, at); continue; }
            if (k == "RCDATA") { ResId ty; ty.id = RT_RCDATA; userData(ty, name, at); continue; }
            // These keywords have formats of their own. Without this test they would fall through
            // and be treated as a user-defined type with that name.
            if (k == "MENUEX" || k == "VERSIONINFO" || k == "FONT" || k == "MESSAGETABLE" || k == "TEXTINCLUDE")
                failAt(kind, "unsupported resource type " + k);
            ResId ty;
            ty.isName = true;
            ty.name = k;
            userData(ty, name, at);
            continue;
        }
        // A type given as a string or number is not consumed beforehand, because resName() reads
        // it. The body is then taken as plain data, whatever the number is.
        if (kind.kind == Tok::String || kind.kind == Tok::Number) {
            ResId ty = resName();
            userData(ty, name, at);
            continue;
        }
        fail("expected a resource type but found " + describe(kind));
    }
    // String tables: block n holds the ids 16(n-1) .. 16(n-1)+15.
    std::map<unsigned, std::vector<const std::string *>> blocks;
    // Done after the main loop because one block can draw its strings from several STRINGTABLE
    // statements. Id 17 goes to block 2, slot 1; the highest id, 65535, goes to block 4096, slot
    // 15.
    for (const auto &s : strings) {
        auto &blk = blocks[(s.first >> 4) + 1];
        // Has an effect only the first time a block is met; later calls find 16 slots and keep the
        // pointers. The pointers lead into strings, which must not change until the blocks are
        // written.
        blk.resize(16, nullptr);
        blk[s.first & 15] = &s.second.first;
    }
    for (const auto &b : blocks) {
        Buf buf;
        // All 16 slots are written, since a reader finds a string by counting entries. An unused
        // slot is a single zero length word, and so is an empty string.
        for (const std::string *s : b.second) {
            std::u16string w = s ? toUtf16(*s) : std::u16string();
            // The length counts UTF-16 units, not bytes or characters, and no closing zero follows
            // the text.
            buf.w16((unsigned)w.size());
            for (char16_t c : w)
                buf.w16(c);
        }
        ResId ty, nm;
        ty.id = RT_STRING;
        nm.id = (uint16_t)b.first;
        res.push_back({ty, nm, buf.b});
    }
    return res;
}

// Only collects the strings; run() turns them into resources at the end.
void Parser::stringTable()
{
    skipLoadOptions();
    skipOptionalStatements();
    expectBegin();
    while (!isEnd()) {
        if (cur().kind == Tok::End)
            fail("STRINGTABLE without END");
        const Token &at = cur();
        long id = expr();
        if (id < 0 || id > 0xFFFF)
            failAt(at, "string id out of range: " + std::to_string(id));
        // The comma between the id and its text is optional.
        skipComma();
        std::string text = string("the string");
        if (strings.count((uint16_t)id))
            failAt(at, "duplicate string id " + std::to_string(id));
        strings[(uint16_t)id] = {text, &at};
    }
    i++;
}

// Reads one level from BEGIN to END and calls itself for each POPUP, so nesting in the source
// becomes nesting in children.
void Parser::menuItems(std::vector<MenuItem> &items)
{
    expectBegin();
    while (!isEnd()) {
        if (cur().kind == Tok::End)
            fail("menu without END");
        MenuItem m;
        const Token &at = cur();
        bool popup = isKw("POPUP");
        if (!popup && !isKw("MENUITEM"))
            fail("expected MENUITEM or POPUP but found " + describe(cur()));
        i++;
        if (!popup && isKw("SEPARATOR")) {
            i++;
            // A separator takes no text, id or options, so it is stored at once with everything
            // zero.
            items.push_back(m);
            continue;
        }
        m.text = string("the item's text");
        if (!popup) {
            expectP(",");
            long id = expr();
            if (id < 0 || id > 0xFFFF)
                failAt(at, "menu id out of range: " + std::to_string(id));
            m.id = (unsigned)id;
        }
        // Options may follow with or without commas, but a comma must lead to an option. Without
        // one, the first word that is no option ends the list and is left for the outer loop.
        for (;;) {
            bool comma = skipComma();
            if (isKw("GRAYED")) m.flags |= 0x1;
            else if (isKw("INACTIVE")) m.flags |= 0x2;
            else if (isKw("CHECKED")) m.flags |= 0x8;
            else if (isKw("MENUBARBREAK")) m.flags |= 0x20;
            else if (isKw("MENUBREAK")) m.flags |= 0x40;
            else if (isKw("HELP")) m.flags |= 0x4000;
            else if (comma) fail("expected a menu item option but found " + describe(cur()));
            else break;
            i++;
        }
        if (popup) {
            m.popup = true;
            m.flags |= 0x10;
            menuItems(m.children);
            // A pop-up needs an item because the last item of a level carries the end mark. With
            // no item there would be nothing to mark, and a reader would take the items that
            // follow for the pop-up's own.
            if (m.children.empty())
                failAt(at, "empty pop-up menu \"" + m.text + "\"");
        }
        items.push_back(m);
    }
    i++;
}

// Writes depth first, with a pop-up's children right after its text. A last pop-up with one item
// of id 100 gives flags 0x90 and its text, then flags 0x80, id 100 and the item's text. No id is
// written for a pop-up, and a reader knows this from flag 0x10.
void writeMenuItems(Buf &b, const std::vector<MenuItem> &items)
{
    for (size_t k = 0; k < items.size(); k++) {
        const MenuItem &m = items[k];
        unsigned flags = m.flags | (k + 1 == items.size() ? 0x80 : 0); // MF_END marks the last of a level
        b.w16(flags);
        if (!m.popup)
            b.w16(m.id);
        b.wstr(m.text);
        if (m.popup)
            writeMenuItems(b, m.children);
    }
}

void Parser::menu(ResId name, const Token &at)
{
    skipLoadOptions();
    skipOptionalStatements();
    std::vector<MenuItem> items;
    menuItems(items);
    Buf b;
    b.w16(0); // version
    b.w16(0); // header size
    if (items.empty())
        failAt(at, "empty menu");
    writeMenuItems(b, items);
    ResId ty;
    ty.id = RT_MENU;
    add(ty, name, b.b, at);
}

// The six predefined classes become ordinals, compared without regard to case. Other names are
// kept as text, spelled as given.
NameOrOrd classAtom(const std::string &cls)
{
    static const struct { const char *name; uint16_t atom; } known[] = {
        {"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82}, {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
    };
    NameOrOrd n;
    n.present = true;
    for (const auto &k : known)
        if (ieq(cls, k.name)) {
            n.isOrd = true;
            n.ord = k.atom;
            return n;
        }
    n.text = cls;
    return n;
}

// Parses one control statement. The shape in the table decides which fields come before the
// position and whether the style precedes or follows it. The flag ex only allows a help id and
// lifts the 16-bit limit on the id.
Control Parser::control(bool ex)
{
    struct Kind { const char *kw; const char *cls; unsigned long style; int shape; };
    // shape 0: "text", id, x, y, cx, cy; 1: id, x, y, cx, cy; 2: ICON; 3: CONTROL
    static const Kind kinds[] = {
        {"PUSHBUTTON", "BUTTON", 0x0 | WS_TABSTOP, 0},
        {"DEFPUSHBUTTON", "BUTTON", 0x1 | WS_TABSTOP, 0},
        {"CHECKBOX", "BUTTON", 0x2 | WS_TABSTOP, 0},
        {"AUTOCHECKBOX", "BUTTON", 0x3 | WS_TABSTOP, 0},
        {"RADIOBUTTON", "BUTTON", 0x4, 0},
        {"AUTORADIOBUTTON", "BUTTON", 0x9, 0},
        {"STATE3", "BUTTON", 0x5 | WS_TABSTOP, 0},
        {"AUTO3STATE", "BUTTON", 0x6 | WS_TABSTOP, 0},
        {"PUSHBOX", "BUTTON", 0xA | WS_TABSTOP, 0},
        {"GROUPBOX", "BUTTON", 0x7, 0},
        {"LTEXT", "STATIC", 0x0 | WS_GROUP, 0},
        {"RTEXT", "STATIC", 0x2 | WS_GROUP, 0},
        {"CTEXT", "STATIC", 0x1 | WS_GROUP, 0},
        {"EDITTEXT", "EDIT", WS_BORDER | WS_TABSTOP, 1},
        {"LISTBOX", "LISTBOX", 0x1 | WS_BORDER, 1},
        {"COMBOBOX", "COMBOBOX", 0x1 | WS_TABSTOP, 1},
        {"SCROLLBAR", "SCROLLBAR", 0x0, 1},
        {"ICON", "STATIC", 0x3, 2},
        {"CONTROL", nullptr, 0, 3},
    };
    const Token &at = cur();
    const Kind *kind = nullptr;
    for (const auto &k : kinds)
        if (isKw(k.kw))
            kind = &k;
    if (!kind)
        fail("expected a control statement but found " + describe(cur()));
    i++;
    Control c;
    // Every control starts as a visible child, and its keyword adds to that: PUSHBUTTON gives
    // 0x50010000. A written style is merged into this value and does not replace it, so NOT is the
    // way to drop a default.
    unsigned long defaults = WS_CHILD | WS_VISIBLE | kind->style;
    // The text field may also refer to a resource, as in ICON. A string or a free identifier is
    // stored as text, and the identifier is put in upper case to match names from resName().
    // Numbers and built-in constants become ordinals.
    auto readText = [&]() {
        c.text.present = true;
        if (cur().kind == Tok::String) {
            c.text.text = t[i++].text;
        } else if (cur().kind == Tok::Ident && !builtinConstant(cur().text, nullptr)) {
            c.text.text = upper(t[i++].text); // a resource named by an identifier
        } else {
            long v = expr();
            c.text.isOrd = true;
            c.text.ord = (uint16_t)v;
        }
    };
    // Positions and sizes are 16-bit signed fields in the template, so larger values are refused
    // here instead of being cut off when written.
    auto coord = [&]() {
        long v = expr();
        if (v < -32768 || v > 32767)
            fail("coordinate out of range");
        return (int)v;
    };
    if (kind->shape == 0 || kind->shape == 2 || kind->shape == 3) {
        readText();
        expectP(",");
    }
    c.id = expr();
    expectP(",");
    if (kind->shape == 3) {
        if (cur().kind == Tok::String) {
            c.cls = classAtom(t[i++].text);
        } else if (cur().kind == Tok::Ident) {
            c.cls = classAtom(t[i++].text);
            // An unquoted word must be one of the predefined classes, so a misspelt BUTTON is
            // reported here. A program's own class has to be quoted.
            if (!c.cls.isOrd)
                failAt(at, "unknown control class '" + c.cls.text + "' (quote a class of its own)");
        } else {
            fail("expected a class name but found " + describe(cur()));
        }
        expectP(",");
        // CONTROL has its style before the coordinates, where the other statements have an
        // optional one after them.
        c.style = styleExpr(defaults);
        expectP(",");
    } else {
        c.cls = classAtom(kind->cls);
        c.style = defaults;
    }
    c.x = coord();
    expectP(",");
    c.y = coord();
    if (kind->shape == 2) { // ICON: the size is optional
        // Values are told apart by position alone: the first number after y is the width. An ICON
        // that gives a style must therefore give its size too.
        if (skipComma()) {
            c.cx = coord();
            expectP(",");
            c.cy = coord();
        }
    } else {
        expectP(",");
        c.cx = coord();
        expectP(",");
        c.cy = coord();
    }
    // Skipped for CONTROL, whose style is already read, so that its next comma leads straight to
    // the extended style.
    if (kind->shape != 3 && skipComma())
        c.style = styleExpr(defaults);
    if (skipComma()) {
        c.exStyle = (unsigned long)expr() & 0xFFFFFFFFUL;
        if (ex && skipComma())
            c.helpId = (unsigned long)expr();
    }
    // A 16-bit id may be written signed or unsigned: -1 and 65535 are both accepted and stored as
    // 0xFFFF.
    if (!ex && (c.id < -32768 || c.id > 0xFFFF))
        failAt(at, "control id out of range: " + std::to_string(c.id));
    return c;
}

// Parses the whole dialog before writing a byte, because the header holds the final style and the
// number of controls, which are known only at END.
void Parser::dialog(ResId name, bool ex, const Token &at)
{
    skipLoadOptions();
    long x = expr();
    expectP(",");
    long y = expr();
    expectP(",");
    long cx = expr();
    expectP(",");
    long cy = expr();
    unsigned long helpId = 0;
    if (ex && skipComma())
        helpId = (unsigned long)expr();
    bool haveStyle = false, haveCaption = false, haveFont = false;
    unsigned long style = 0, exStyle = 0;
    NameOrOrd menuName, cls, caption;
    int pointSize = 0, weight = 0, italic = 0, charset = 1;
    std::string face;
    // The statements may come in any order. If one is repeated, the later value replaces the
    // earlier.
    for (;;) {
        if (isKw("STYLE")) {
            i++;
            style = styleExpr(0);
            haveStyle = true;
        } else if (isKw("EXSTYLE")) {
            i++;
            exStyle = (unsigned long)expr() & 0xFFFFFFFFUL;
        } else if (isKw("CAPTION")) {
            i++;
            caption.present = true;
            caption.text = string("the caption");
            haveCaption = true;
        } else if (isKw("FONT")) {
            i++;
            pointSize = (int)expr();
            expectP(",");
            face = string("the font's face name");
            haveFont = true;
            if (ex && skipComma()) {
                weight = (int)expr();
                if (skipComma()) {
                    italic = (int)expr();
                    if (skipComma())
                        charset = (int)expr();
                }
            }
        } else if (isKw("CLASS")) {
            i++;
            cls.present = true;
            if (cur().kind == Tok::String) {
                cls.text = t[i++].text;
            } else {
                cls.isOrd = true;
                cls.ord = (uint16_t)expr();
            }
        } else if (isKw("MENU")) {
            i++;
            ResId m = resName();
            menuName.present = true;
            menuName.isOrd = !m.isName;
            menuName.ord = m.id;
            menuName.text = m.name;
        } else if (isKw("LANGUAGE") || isKw("CHARACTERISTICS") || isKw("VERSION")) {
            skipOptionalStatements();
        } else {
            break;
        }
    }
    // The implied bits are added after the loop because STYLE assigns its value, and one that came
    // after CAPTION or FONT would wipe them out. With no STYLE the value is 0x80880000, and a
    // caption makes it 0x80C80000.
    if (!haveStyle)
        style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    if (haveCaption)
        style |= WS_CAPTION;
    if (haveFont)
        style |= DS_SETFONT;
    std::vector<Control> controls;
    expectBegin();
    while (!isEnd()) {
        if (cur().kind == Tok::End)
            fail("dialog without END");
        controls.push_back(control(ex));
    }
    i++;

    Buf b;
    // The extended header opens with version 1 and the 0xFFFF signature, which tell a reader the
    // two forms apart. The forms also differ in the order of style and extended style, here and in
    // each control.
    if (ex) {
        b.w16(1);
        b.w16(0xFFFF);
        b.w32(helpId);
        b.w32(exStyle);
        b.w32(style);
    } else {
        b.w32(style);
        b.w32(exStyle);
    }
    b.w16((unsigned)controls.size());
    b.w16((unsigned)x);
    b.w16((unsigned)y);
    b.w16((unsigned)cx);
    b.w16((unsigned)cy);
    writeNameOrOrd(b, menuName);
    writeNameOrOrd(b, cls);
    if (caption.present)
        b.wstr(caption.text);
    else
        b.w16(0);
    // The font fields may be present only when this style bit is set, since a reader uses the bit
    // to decide whether to expect them.
    if (style & DS_SETFONT) {
        b.w16((unsigned)pointSize);
        if (ex) {
            b.w16((unsigned)weight);
            b.w8((unsigned)italic);
            b.w8((unsigned)charset);
        }
        b.wstr(face);
    }
    for (const Control &c : controls) {
        // Each control starts on a 4-byte boundary. In a plain dialog without menu, class or font,
        // the caption "Abc" ends the header at byte 30, so two zero bytes follow and the first
        // control starts at 32.
        b.align4();
        if (ex) {
            b.w32(c.helpId);
            b.w32(c.exStyle);
            b.w32(c.style);
        } else {
            b.w32(c.style);
            b.w32(c.exStyle);
        }
        b.w16((unsigned)c.x);
        b.w16((unsigned)c.y);
        b.w16((unsigned)c.cx);
        b.w16((unsigned)c.cy);
        if (ex)
            b.w32((unsigned long)c.id);
        else
            b.w16((unsigned)c.id);
        writeNameOrOrd(b, c.cls);
        writeNameOrOrd(b, c.text);
        b.w16(0); // no creation data
    }
    ResId ty;
    ty.id = RT_DIALOG;
    add(ty, name, b.b, at);
}

// Reads lines of key, command id and options. What the key means depends on VIRTKEY, which comes
// last on the line, so the checks on the key wait until the options have been read.
void Parser::accelerators(ResId name, const Token &at)
{
    skipLoadOptions();
    skipOptionalStatements();
    expectBegin();
    struct Entry { unsigned flags, key, id; };
    std::vector<Entry> entries;
    while (!isEnd()) {
        if (cur().kind == Tok::End)
            fail("ACCELERATORS without END");
        const Token &ev = cur();
        std::string keyText;
        long key = 0;
        bool isText = ev.kind == Tok::String;
        if (isText) {
            keyText = ev.text;
            i++;
            if (keyText.size() == 2 && keyText[0] == '^') {
                // "^C" becomes 3, the control character, since 'C' is 0x43. The range '@' to '_'
                // yields the codes 0 to 31, and lower case works the same.
                int c = toupper((unsigned char)keyText[1]);
                if (c < '@' || c > '_')
                    failAt(ev, "bad control key \"" + keyText + "\"");
                key = c - 0x40;
            } else if (keyText.size() == 1) {
                key = (unsigned char)keyText[0];
            } else {
                failAt(ev, "an accelerator key is one character or ^ and a letter: \"" + keyText + "\"");
            }
        } else {
            key = expr();
        }
        expectP(",");
        long id = expr();
        if (id < 0 || id > 0xFFFF)
            failAt(ev, "command id out of range: " + std::to_string(id));
        unsigned flags = 0;
        // ASCII is the default and has no flag bit; it is remembered only to reject a line that
        // also says VIRTKEY.
        bool ascii = false;
        while (skipComma()) {
            if (isKw("VIRTKEY")) flags |= 0x1;
            else if (isKw("ASCII")) ascii = true;
            else if (isKw("NOINVERT")) flags |= 0x2;
            else if (isKw("SHIFT")) flags |= 0x4;
            else if (isKw("CONTROL")) flags |= 0x8;
            else if (isKw("ALT")) flags |= 0x10;
            else fail("expected an accelerator option but found " + describe(cur()));
            i++;
        }
        if (ascii && (flags & 0x1))
            failAt(ev, "an accelerator cannot be both ASCII and VIRTKEY");
        // 0xC covers SHIFT and CONTROL. ALT is left out of the test, so it may be used with a
        // character key.
        if (!(flags & 0x1) && (flags & 0xC))
            failAt(ev, "SHIFT and CONTROL need VIRTKEY");
        if (isText && (flags & 0x1)) {
            if (keyText[0] == '^')
                failAt(ev, "a ^ key cannot be VIRTKEY");
            // Virtual-key codes of letters equal their upper-case characters, so "a" with VIRTKEY
            // is stored as 0x41. Without VIRTKEY the case is kept.
            key = toupper((unsigned char)key);
        }
        if (key < 0 || key > 0xFFFF)
            failAt(ev, "key out of range");
        entries.push_back({flags, (unsigned)key, (unsigned)id});
    }
    i++;
    if (entries.empty())
        failAt(at, "empty accelerator table");
    Buf b;
    // Each entry takes 8 bytes, the last word being padding, and 0x80 marks the final one. A table
    // with just "a", 100, VIRTKEY, CONTROL gives the words 0x89, 0x41, 100, 0.
    for (size_t k = 0; k < entries.size(); k++) {
        b.w16(entries[k].flags | (k + 1 == entries.size() ? 0x80 : 0));
        b.w16(entries[k].key);
        b.w16(entries[k].id);
        b.w16(0);
    }
    ResId ty;
    ty.id = RT_ACCELERATOR;
    add(ty, name, b.b, at);
}

void Parser::bitmap(ResId name, const Token &at)
{
    skipLoadOptions();
    if (cur().kind != Tok::String)
        fail("expected the bitmap's file name (a quoted string)");
    const Token &f = t[i++];
    std::vector<uint8_t> d = readFile(f);
    // 14 bytes of file header plus 12 for the smallest DIB header. The size is tested first, so
    // the two signature bytes exist when they are read.
    if (d.size() < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        failAt(f, "\"" + f.text + "\" is not a BMP file");
    d.erase(d.begin(), d.begin() + 14); // a bitmap resource is the DIB without its file header
    ResId ty;
    ty.id = RT_BITMAP;
    add(ty, name, d, at);
}

// Little-endian reads with no bounds check: the caller must make sure that o + 1, or o + 3 for
// rd32(), lies inside the data.
unsigned rd16(const std::vector<uint8_t> &d, size_t o) { return d[o] | (d[o + 1] << 8); }
unsigned long rd32(const std::vector<uint8_t> &d, size_t o) { return rd16(d, o) | ((unsigned long)rd16(d, o + 2) << 16); }

// Splits an .ico or .cur file, which holds several images, into one resource per image plus a
// group resource that lists them. The statement's name goes to the group; the images get running
// ids that the group refers to.
void Parser::iconOrCursor(ResId name, bool cursor, const Token &at)
{
    skipLoadOptions();
    if (cur().kind != Tok::String)
        fail(std::string("expected the ") + (cursor ? "cursor" : "icon") + "'s file name (a quoted string)");
    const Token &f = t[i++];
    std::vector<uint8_t> d = readFile(f);
    std::string bad = "\"" + f.text + "\" is not " + (cursor ? "a cursor (.cur)" : "an icon (.ico)") + " file";
    // The file opens with a zero word, a type word (1 for icons, 2 for cursors) and the image
    // count. Checking the type keeps a cursor file from passing as an icon.
    if (d.size() < 6 || rd16(d, 0) != 0 || rd16(d, 2) != (cursor ? 2u : 1u))
        failAt(f, bad);
    unsigned count = rd16(d, 4);
    // The 16-byte directory entries follow the 6-byte header, so a file with two images needs at
    // least 38 bytes. This makes the entry reads in the loop valid.
    if (count == 0 || d.size() < 6 + 16 * (size_t)count)
        failAt(f, bad);
    Buf group;
    group.w16(0);
    group.w16(cursor ? 2 : 1);
    group.w16(count);
    for (unsigned k = 0; k < count; k++) {
        size_t e = 6 + 16 * (size_t)k;
        unsigned w = d[e], h = d[e + 1];
        unsigned long bytes = rd32(d, e + 8), off = rd32(d, e + 12);
        // The offset is tested first so that the subtraction cannot wrap around. The lower limit
        // of 40 bytes also keeps the reads at offsets 12 and 14 of the image in range.
        if (off > d.size() || bytes > d.size() - off || bytes < 40)
            failAt(f, bad);
        std::vector<uint8_t> img(d.begin() + off, d.begin() + off + bytes);
        unsigned planes = rd16(img, 12), bits = rd16(img, 14);
        // Taken from the counter for this kind only. Icons and cursors are different resource
        // types, so the same number may appear in both.
        uint16_t id = cursor ? nextCursorId++ : nextIconId++;
        ResId ty, nm;
        nm.id = id;
        if (cursor) {
            Buf c;
            // The hot spot stands in the file's directory entry but has no field in the group, so
            // its two words go in front of the image data. This is why the size in the group is
            // bytes + 4.
            c.w16(rd16(d, e + 4)); // hot spot
            c.w16(rd16(d, e + 6));
            c.b.insert(c.b.end(), img.begin(), img.end());
            ty.id = RT_CURSOR;
            add(ty, nm, c.b, at);
            // A file entry has one byte per dimension, with 0 standing for 256; the cursor group
            // has words and stores the real number. The height is doubled because it covers the
            // colour image and the mask: a 32 by 32 cursor is listed as 32 by 64.
            group.w16(w ? w : 256);
            group.w16((h ? h : 256) * 2);
            group.w16(planes);
            group.w16(bits);
            group.w32(bytes + 4);
        } else {
            ty.id = RT_ICON;
            add(ty, nm, img, at);
            // The icon group keeps byte-sized dimensions, so a 0 for 256 is copied unchanged.
            group.w8(w);
            group.w8(h);
            group.w8(d[e + 2]);
            group.w8(0);
            group.w16(planes);
            group.w16(bits);
            group.w32(bytes);
        }
        // Ends the 14-byte group entry in both forms. A group of two images is 6 + 2 * 14 = 34
        // bytes long.
        group.w16(id);
    }
    ResId ty;
    ty.id = cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON;
    add(ty, name, group.b, at);
}

// RCDATA and types of the program's own: a file, or numbers and strings
// (a number is a WORD, with L a DWORD; a string its bytes).
void Parser::userData(ResId type, ResId name, const Token &at)
{
    skipLoadOptions();
    // A string directly after the load options is a file name. Literal strings as data must stand
    // between BEGIN and END.
    if (cur().kind == Tok::String) {
        const Token &f = t[i++];
        add(type, name, readFile(f), at);
        return;
    }
    skipOptionalStatements();
    expectBegin();
    Buf b;
    while (!isEnd()) {
        if (cur().kind == Tok::End)
            fail("data without END");
        if (cur().kind == Tok::String) {
            // The range expression is evaluated once, so i moves on by one token however long the
            // string is. No closing zero is added.
            for (char c : t[i++].text)
                b.w8((unsigned char)c);
        } else {
            // Looked up before expr() consumes the token, so the first token sets the width of the
            // whole expression: 5 gives 05 00 and 5L gives 05 00 00 00.
            bool isLong = cur().kind == Tok::Number && cur().isLong;
            long v = expr();
            if (isLong)
                b.w32((unsigned long)v);
            else
                b.w16((unsigned)v);
        }
        skipComma();
    }
    i++;
    add(type, name, b.b, at);
}

} // namespace

// The parser works on references to both arguments and lives only for this call; the resources
// returned own their data. Errors leave through Preprocessor::fail().
std::vector<Resource> parse(const std::vector<Token> &tokens, const Preprocessor &pp)
{
    Parser p(tokens, pp);
    return p.run();
}

} // namespace rc
