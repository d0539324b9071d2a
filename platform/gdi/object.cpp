// The GDI object table: handles, their generation counts, stock objects,
// GetObject, GetObjectType and DeleteObject.
//
// A handle is (generation << 32) | (slot << 4) | 8: a slot freed by
// DeleteObject gets a new generation, and freed slots are reused oldest
// first, so an old handle stays invalid for a long time.
#include "gdi.h"

#include <string.h>

#include <deque>

namespace {

// One table entry. A freed slot keeps its place with obj empty and gen already moved on.
// Generations start at 1 and skip 0 on wrapping, so a bare 32-bit value never matches a slot.
struct Slot {
    GdiRef obj;
    uint32_t gen = 1;
};

// Never destroyed: threads of the layer (the display's event thread)
// may still make and delete objects while the process exits.
std::mutex &tableLock = *new std::mutex;
// Indexed by the slot number inside each handle, so entries are never erased or moved to another
// index. This and freeSlots are touched only under tableLock.
std::vector<Slot> &slots = *new std::vector<Slot>;
std::deque<uint32_t> &freeSlots = *new std::deque<uint32_t>;
HGDIOBJ stockObjects[DC_PEN + 1];

// Splits a handle without consulting the table: 0x100000038 ends in 8 and gives slot 3, generation
// 1. Null fails on the tag. The slot may still be out of range, so callers must check it against
// the table.
bool Decode(HGDIOBJ h, uint32_t *slot, uint32_t *gen)
{
    uint64_t v = (uint64_t)(uintptr_t)h;
    if ((v & 0xF) != 8)
        return false;
    *slot = (uint32_t)((v & 0xFFFFFFFFu) >> 4);
    *gen = (uint32_t)(v >> 32);
    return true;
}

} // namespace

HGDIOBJ GdiAddObject(GdiRef obj)
{
    if (!obj)
        return nullptr;
    std::lock_guard<std::mutex> g(tableLock);
    uint32_t slot;
    // A freed slot waits until more than 1024 are free, so at least 1024 later deletions pass
    // before its reuse. Only a table at its size limit reuses sooner. The limit also keeps slot <<
    // 4 within the handle's low 32 bits.
    if (freeSlots.size() > 1024 || (!freeSlots.empty() && slots.size() >= 0x0FFFFFF)) {
        slot = freeSlots.front();
        freeSlots.pop_front();
    } else {
        if (slots.size() >= 0x0FFFFFF)
            return nullptr;
        slot = (uint32_t)slots.size();
        slots.emplace_back();
    }
    slots[slot].obj = std::move(obj);
    return (HGDIOBJ)(uintptr_t)(((uint64_t)slots[slot].gen << 32) | ((uint64_t)slot << 4) | 8);
}

// Returns a counted reference taken under the lock, so the record outlives a deletion on another
// thread for as long as the caller keeps it.
GdiRef GdiLookup(HGDIOBJ h)
{
    uint32_t slot, gen;
    if (!Decode(h, &slot, &gen))
        return nullptr;
    std::lock_guard<std::mutex> g(tableLock);
    if (slot >= slots.size() || slots[slot].gen != gen)
        return nullptr;
    return slots[slot].obj;
}

bool GdiRemoveObject(HGDIOBJ h)
{
    uint32_t slot, gen;
    if (!Decode(h, &slot, &gen))
        return false;
    // Declared outside the locked block so that the record's destructor, if this is the last
    // reference, runs after tableLock is released.
    GdiRef dying;
    {
        std::lock_guard<std::mutex> g(tableLock);
        if (slot >= slots.size() || slots[slot].gen != gen || !slots[slot].obj || slots[slot].obj->stock)
            return false;
        dying = std::move(slots[slot].obj);
        slots[slot].obj = nullptr;
        // Changing the generation here makes every copy of the old handle fail at once, even
        // before the slot is reused.
        slots[slot].gen = slots[slot].gen == 0xFFFFFFFFu ? 1 : slots[slot].gen + 1;
        freeSlots.push_back(slot);
    }
    return true; // the record goes when its last user lets go of it
}

// lopnWidth stays 0, which Stroker draws one pixel wide because only widths above 1 take its disc
// path.
static HGDIOBJ MakeStockPen(int style, COLORREF c)
{
    auto p = std::make_shared<PenObj>();
    p->type = OBJ_PEN;
    p->stock = true;
    p->lp.lopnStyle = style;
    p->lp.lopnColor = c;
    return GdiAddObject(p);
}

static HGDIOBJ MakeStockBrush(int style, COLORREF c)
{
    auto b = std::make_shared<BrushObj>();
    b->type = OBJ_BRUSH;
    b->stock = true;
    b->lb.lbStyle = style;
    b->lb.lbColor = c;
    return GdiAddObject(b);
}

static HGDIOBJ MakeStockFont(const char *face, int height, int weight, int pitch)
{
    auto f = std::make_shared<FontObj>();
    f->type = OBJ_FONT;
    f->stock = true;
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfCharSet = ANSI_CHARSET;
    f->lf.lfPitchAndFamily = (BYTE)pitch;
    snprintf(f->lf.lfFaceName, sizeof f->lf.lfFaceName, "%s", face);
    return GdiAddObject(f);
}

static HBITMAP stockBitmap;

HBITMAP GdiStockBitmap()
{
    GdiInitStock();
    return stockBitmap;
}

void GdiInitStock()
{
    static std::once_flag once;
    // Threads arriving together wait here until every stock handle is stored. Nothing called from
    // this lambda may call GdiInitStock again, since call_once cannot be re-entered on the same
    // flag.
    std::call_once(once, [] {
        stockObjects[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
        stockObjects[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(192, 192, 192));
        stockObjects[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(128, 128, 128));
        stockObjects[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(64, 64, 64));
        stockObjects[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
        stockObjects[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
        stockObjects[WHITE_PEN] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
        stockObjects[BLACK_PEN] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
        stockObjects[NULL_PEN] = MakeStockPen(PS_NULL, 0);
        stockObjects[OEM_FIXED_FONT] = MakeStockFont("Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        stockObjects[ANSI_FIXED_FONT] = MakeStockFont("Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        stockObjects[ANSI_VAR_FONT] = MakeStockFont("MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
        stockObjects[SYSTEM_FONT] = MakeStockFont("System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
        stockObjects[DEVICE_DEFAULT_FONT] = MakeStockFont("System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
        stockObjects[SYSTEM_FIXED_FONT] = MakeStockFont("Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        stockObjects[DEFAULT_GUI_FONT] = MakeStockFont("MS Sans Serif", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
        stockObjects[DC_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
        stockObjects[DC_PEN] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
        auto pal = DefaultPalette();
        // Marked before it gets a handle, so GdiRemoveObject can never see it as deletable.
        pal->stock = true;
        stockObjects[DEFAULT_PALETTE] = GdiAddObject(pal);
        auto bm = NewBitmap(1, 1, PF_1, nullptr);
        bm->stock = true;
        stockBitmap = (HBITMAP)GdiAddObject(bm);
    });
}

HGDIOBJ WINAPI GetStockObject(int i)
{
    GdiInitStock();
    // Indices inside the range that were given no object return null too, as the array starts
    // zeroed.
    if (i < 0 || i > DC_PEN)
        return nullptr;
    return stockObjects[i];
}

DWORD WINAPI GetObjectType(HGDIOBJ h)
{
    GdiRef r = GdiLookup(h);
    if (!r)
        return 0;
    if (r->type == OBJ_DC)
        return std::static_pointer_cast<DCObj>(r)->kind == DCK_MEMORY ? OBJ_MEMDC : OBJ_DC;
    return (DWORD)r->type;
}

// GetObject's size rules: a null buffer asks for the full size, a short one receives only the
// leading bytes, and a zero or negative count copies nothing and returns 0.
static int CopyOut(LPVOID pv, int c, const void *src, int size)
{
    if (!pv)
        return size;
    int n = c < size ? c : size;
    if (n <= 0)
        return 0;
    memcpy(pv, src, (size_t)n);
    return n;
}

static void FillBitmapInfo(BitmapObj *bm, BITMAP *out)
{
    memset(out, 0, sizeof *out);
    out->bmWidth = bm->width;
    out->bmHeight = bm->height;
    out->bmPlanes = 1;
    out->bmBitsPixel = (WORD)bm->bpp;
    // A device bitmap reports rows rounded up to 16 bits, whatever its real stride: 10 pixels at 1
    // bpp give (10 + 15) / 16 * 2 = 2 bytes, while the stored stride is a multiple of 4.
    out->bmWidthBytes = bm->dibSection ? bm->stride : ((bm->width * bm->bpp + 15) / 16) * 2;
    out->bmBits = bm->dibSection ? bm->bits : nullptr;
}

int WINAPI GetObject(HGDIOBJ h, int c, LPVOID pv)
{
    GdiRef r = GdiLookup(h);
    if (!r)
        return 0;
    switch (r->type) {
    case OBJ_PEN:
        return CopyOut(pv, c, &static_cast<PenObj *>(r.get())->lp, sizeof(LOGPEN));
    case OBJ_BRUSH:
        return CopyOut(pv, c, &static_cast<BrushObj *>(r.get())->lb, sizeof(LOGBRUSH));
    case OBJ_FONT:
        return CopyOut(pv, c, &static_cast<FontObj *>(r.get())->lf, sizeof(LOGFONT));
    case OBJ_PAL: {
        auto *p = static_cast<PaletteObj *>(r.get());
        std::lock_guard<std::mutex> g(p->lock);
        // A palette reports only its number of entries, not the colours.
        WORD n = (WORD)p->entries.size();
        return CopyOut(pv, c, &n, sizeof n);
    }
    case OBJ_BITMAP: {
        auto *bm = static_cast<BitmapObj *>(r.get());
        std::lock_guard<std::recursive_mutex> g(bm->lock);
        // A buffer too small for a DIBSECTION gets the plain BITMAP instead. A size query with a
        // null buffer and count 0 therefore answers sizeof(BITMAP) even for a DIB section.
        if (bm->dibSection && c >= (int)sizeof(DIBSECTION)) {
            DIBSECTION ds;
            memset(&ds, 0, sizeof ds);
            FillBitmapInfo(bm, &ds.dsBm);
            ds.dsBmih = bm->dibHeader;
            memcpy(ds.dsBitfields, bm->masks, sizeof ds.dsBitfields);
            return CopyOut(pv, c, &ds, sizeof ds);
        }
        BITMAP b;
        FillBitmapInfo(bm, &b);
        return CopyOut(pv, c, &b, sizeof b);
    }
    default:
        return 0;
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ h)
{
    GdiRef r = GdiLookup(h);
    if (!r || r->type == OBJ_DC)
        return FALSE;
    // Answered here because GdiRemoveObject reports false for stock objects.
    if (r->stock)
        return TRUE; // deleting a stock object is harmless and does nothing
    // If two threads delete the same handle, the generation check lets one succeed and the other
    // gets FALSE.
    return GdiRemoveObject(h) ? TRUE : FALSE;
}
