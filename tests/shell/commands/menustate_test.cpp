// Every item of the drawing menu, opened through the input script as a
// user opens it, under each program state: whether it is enabled, checked,
// and what it reads.
#include "commandworld.h"
#include "display/display.h"
#include "objects/object.h"
#include "objects/objects.h"
#include "resources/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

// The states, in the columns of the table below.
enum { NONE_PAINT, NONE_DRAW, PAINT, DRAW, DRAW_SELECTION, BUSY, CLIPBOARD_FULL, RECORDING, STATES };
// Listed in the order of the enum above, since the test prints StateNames[state] as the trace of a
// failure. A state added to the enum needs its name here at the same place: the array is sized by
// STATES, so a forgotten name would be a null pointer.
const char *const StateNames[STATES] = {"no image, paint mode", "no image, draw mode", "paint mode", "draw mode",
                                        "draw mode with a selection", "busy image", "clipboard full",
                                        "queue recording"};

// One menu item: E enabled, g greyed, C enabled and checked, c greyed
// and checked, for each state.
struct ItemRow {
    // Compared as text with the keys ReadDump builds, so an id must be in plain decimal and a
    // pop-up's text must keep its ampersand, as in "popup:Alpha &Mask".
    const char *key;             // the id, or "popup:TEXT" for a sub-menu's item
    const char *states;
};

// Each string holds one letter per state, indexed by the enum. "6104" reads "ggggggEg": greyed
// everywhere but in column 6, CLIPBOARD_FULL. "6003" reads "ggEEEgEE": greyed in both states
// without an image and in column 5, BUSY. A new state needs one more letter in every string, or
// the lookup lands on the terminating zero.
const ItemRow Expected[] = {
    // File
    {"6000", "EEEEEEEE"}, {"6001", "EEEEEEEE"}, {"6003", "ggEEEgEE"}, {"6071", "EEEEEEEE"},
    {"6072", "EEEEEEEE"}, {"6049", "EgEEEEEE"}, {"6002", "EgEEEEEE"}, {"6008", "EEEEEEEE"},
    {"6048", "EgEEEEEE"}, {"6016", "ggggEggg"}, {"6017", "ggggEggg"}, {"6046", "EgEgEEEE"},
    {"6045", "EEEEEEEE"}, {"6006", "ggEEEgEE"}, {"6009", "EgEEEEEE"}, {"popup:Clip&board", "EEEEEEEE"},
    {"6060", "EEEEEEEE"}, {"6061", "ggggggEg"}, {"6062", "ggggggEg"}, {"6063", "ggggggEg"},
    {"6064", "gggggggg"}, {"popup:Alpha &Mask", "EEEEEEEE"}, {"6050", "ggEEEgEE"}, {"6051", "ggEEEgEE"},
    {"6069", "ggEEEEEE"}, {"6010", "ggEEEgEE"}, {"6011", "ggEEEEEE"}, {"6013", "EEEEEEEE"},
    // Edit
    {"6100", "gggggggg"}, {"6101", "gggggggg"}, {"6126", "gggggggg"}, {"6102", "ggEgEgEE"},
    {"6103", "ggEgEgEE"}, {"6140", "ggEgggEE"}, {"6104", "ggggggEg"}, {"6105", "ggggEggg"},
    {"6106", "ggEgEgEE"}, {"6111", "EgEgEEEE"}, {"6112", "EgEgEEEE"}, {"6113", "EgEgEEEE"},
    {"6114", "EgEgEEEE"}, {"6115", "EgEggEEE"}, {"6130", "EEEEEEEE"}, {"6131", "EgEggEEE"},
    {"6132", "gggggggg"},
    // View
    {"6200", "ggEEEgEE"}, {"6201", "ggEEEgEE"}, {"popup:&Select", "ggEEEgEE"}, {"6235", "ggEEEgEE"},
    {"6236", "gggggggg"}, {"6237", "EEEEEgEE"}, {"6238", "CCEEEgEE"}, {"6239", "EEEEEgEE"},
    {"6701", "gEgEEggg"}, {"6514", "ggEEEEEE"},
    // Arrange
    {"6600", "EgEgEEEE"}, {"6601", "EgEgEEEE"}, {"6602", "EgEgEEEE"}, {"6603", "EgEgEEEE"},
    {"6604", "EgEggEEE"}, {"6605", "EgEggEEE"}, {"6606", "EgEggEEE"}, {"6608", "EgEggEEE"},
    {"6607", "EgEggEEE"}, {"6609", "EgEggEEE"}, {"6611", "EgEggEEE"}, {"6610", "EgEggEEE"},
    // Objects
    {"2123", "EEEEEEEE"}, {"2533", "EEEEEEEE"}, {"2125", "EEEEEEEE"}, {"2132", "EEEEEEEE"},
    {"6702", "EgEgEEEE"}, {"6703", "EgEgEEEE"},
    // Options
    {"6022", "EEEEEEEE"}, {"6023", "EEEEEEEE"}, {"6024", "EEEEEEEE"}, {"6025", "EEEEEEEE"},
    {"6027", "EEEEEEEE"}, {"6028", "EEEEEEEE"}, {"6031", "EEEEEEEE"}, {"6030", "EEEEEEEE"},
    {"6032", "gggggggg"},
    // Window
    {"6502", "ggEEEgEE"}, {"6503", "ggEEEgEE"}, {"6504", "ggEEEgEE"}, {"6505", "ggEEEgEE"},
    {"6516", "gggggggg"}, {"6160", "ggEEEEEE"}, {"6509", "EEEEEEEE"}, {"6511", "EEEEEEEE"},
    {"6512", "EEEEEEEE"}, {"6507", "EEEEEEEE"}, {"6508", "EEEEEEEE"}, {"6518", "EEEEEEEE"},
    {"6513", "EEEEEEEE"},
    // Help
    {"6801", "EEEEEEEE"}, {"6802", "EEEEEEEE"}, {"6803", "EEEEEEEE"}, {"6806", "EEEEEEEE"},
};

// The state is one of the letters E, g, C or c that the rows above use, so the two compare
// directly; the text serves the label checks and the failure messages.
struct ItemSeen {
    char state;
    std::string text;
};

// Every pop-up of the menu bar opened from the keyboard, with the
// sub-menus of File and View, each written out as it shows.
std::vector<std::string> OpenEveryMenu(const std::string &out)
{
    // All the dumps of one state name the same path, and ReadDump then looks for the items of
    // every menu in that single file.
    std::string dump = "menu " + out;
    // From the first item of File, five up (past Exit and the printing
    // items) is Alpha Mask, and one more up the Clipboard.
    return {"key alt+f", "wait", dump, "key Up", "key Up", "key Up", "key Up", "key Up", "key Right", "wait", dump,
            "key Escape", "key Up", "key Right", "wait", dump, "key Escape", "key Escape", "key Escape", "wait",
            "key alt+e", "wait", dump, "key Escape", "key Escape", "wait",
            "key alt+v", "wait", dump, "key s", "wait", dump, "key Escape", "key Escape", "key Escape", "wait",
            "key alt+a", "wait", dump, "key Right", "wait", dump, "key Right", "wait", dump, "key Right", "wait",
            dump, "key Right", "wait", dump, "key Escape", "key Escape", "wait"};
}

// Turns a dump into a map from item key to what was seen. A line with the fields 6104, grayed and
// a label, parted by tabs, becomes key "6104" with state 'g'. A file that can't be opened gives an
// empty map, which the test refuses before it compares anything.
std::map<std::string, ItemSeen> ReadDump(const std::string &path)
{
    std::map<std::string, ItemSeen> items;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // These lines carry no item. Let through, they would become keys of their own and fail
        // later as items without a row.
        if (line.empty() || line[0] == '=' || line == "--" || line == "-")
            continue;
        std::istringstream fields(line);
        std::string id, state, text;
        // The first two reads stop at a tab and the last takes the rest of the line, so a label is
        // kept whole whatever it holds.
        std::getline(fields, id, '\t');
        std::getline(fields, state, '\t');
        std::getline(fields, text);
        // "grayed" must stand at the start of the field, while "checked" may stand anywhere in it,
        // so a field can give both and yield 'c'. A field with neither yields 'E'.
        bool grey = state.compare(0, 6, "grayed") == 0, checked = state.find("checked") != std::string::npos;
        char code = checked ? (grey ? 'c' : 'C') : (grey ? 'g' : 'E');
        // Every sub-menu's item has the same id, "popup", so its text is joined on to keep them
        // apart. An item met in more than one dump keeps what was read last.
        items[id == "popup" ? "popup:" + text : id] = {code, text};
    }
    return items;
}

// Holds an image's busy mutex as a task does, until told to stop.
struct Task {
    // The mutex belongs to the image and is only borrowed; the stop event is created here and
    // closed by the destructor.
    HANDLE mutex, stop;
    std::thread thread;
    // Returns only when the mutex is really held, so the menus opened next can't run ahead of the
    // thread and find the image free.
    explicit Task(HANDLE m) : mutex(m), stop(CreateEvent(NULL, TRUE, FALSE, NULL))
    {
        HANDLE taken = CreateEvent(NULL, TRUE, FALSE, NULL);
        // A Win32 mutex is owned by a thread, and its owner may take it again without waiting.
        // Were it taken on the test's own thread, a check made from that thread would succeed and
        // the image would not look busy.
        thread = std::thread([this, taken] {
            WaitForSingleObject(mutex, INFINITE);
            SetEvent(taken);
            WaitForSingleObject(stop, INFINITE);
            // Only the owning thread can release the mutex, so this has to happen here and not in
            // the destructor.
            ReleaseMutex(mutex);
        });
        WaitForSingleObject(taken, INFINITE);
        // The thread doesn't touch this event after setting it, so it can be closed while the
        // thread still runs.
        CloseHandle(taken);
    }
    ~Task()
    {
        // Signal, join, close, in that order: joining before the signal would wait forever, and
        // closing before the join would take the event from under the waiting thread. After the
        // join the mutex is free again.
        SetEvent(stop);
        thread.join();
        CloseHandle(stop);
    }
};

// The mode is the id of a menu command, not a value of UiToolState.mode, and it goes to the frame
// and not to the new window. Messages are pumped before the return, so the caller goes on from a
// settled window.
HWND ImageIn(int mode)
{
    HWND child = NewImage(300, 200);
    SendMessage(hwndFrame, WM_COMMAND, mode, 0);
    Pump();
    return child;
}

TEST(MenuState, EveryItemOfTheDrawingMenuUnderEachState)
{
    // The grid setting is global, so it is fixed for the whole table, whatever an earlier test
    // left, and put back after the last state.
    int savedGrid = GridState;
    GridState = GRID_ON;
    std::map<std::string, ItemSeen> seen[STATES];
    // The first pass only sets up each state and records its menus; the comparing comes after,
    // when all the states have been undone.
    for (int state = 0; state < STATES; state++) {
        SCOPED_TRACE(StateNames[state]);
        CloseAllImages();
        // Without an image this assignment alone decides the mode. For the other states it is a
        // known start, and ImageIn then switches by command; DRAW too begins in PaintingMode here.
        UiToolState.mode = state == NONE_DRAW ? DrawingMode : PaintingMode;
        HWND child = nullptr;
        OBJSTRUCT *object = nullptr;
        std::unique_ptr<Task> task;
        QUEUESTRUCT queue = {};
        if (state == DRAW || state == DRAW_SELECTION)
            child = ImageIn(IDM_ENTER_DRAWMODE);
        else if (state != NONE_PAINT && state != NONE_DRAW)
            child = ImageIn(IDM_ENTER_PAINTMODE);
        // The child is still null in the two states without an image, so the record is used only
        // under states that made one.
        IMAGEWINSTRUCT *r = RecordOf(child);
        if (state == DRAW_SELECTION) {
            // The object is built and linked straight into the document, with no drawing or
            // clicking; its selected field is what sets this state apart from DRAW.
            ASSERT_TRUE(r && r->objDoc);
            object = NewObject();
            INT rect[4] = {10, 10, 60, 40};
            ASSERT_TRUE(object && InitRectObjectData(object, rect));
            object->type = OBJ_RECT;
            object->selected = 1;
            ObjListAppend(&r->objDoc->objects, object);
        }
        if (state == BUSY)
            task.reset(new Task(r->busyMutex));
        if (state == CLIPBOARD_FULL)
            ClipboardImage.vimage = &ClipboardImage.image;
        if (state == RECORDING) {
            // The queue lives only for this turn of the loop, so tlsQueue has to be cleared before
            // the turn ends.
            queue.flags = QUEUE_RECORDING;
            tlsQueue = &queue;
        }
        FreshDrawMenu();
        // One file per state, menus0 to menus7, so no state reads another's items.
        std::string out = WorldFolder + "/menus" + std::to_string(state);
        RunScript(OpenEveryMenu(out));
        seen[state] = ReadDump(out);
        // Everything is undone before the next turn closes the images: the task must let go of the
        // mutex, and the object must leave the list before it is freed, or the document would keep
        // a pointer to freed memory.
        tlsQueue = nullptr;
        ClipboardImage.vimage = nullptr;
        task.reset();
        if (object) {
            ObjListUnlink(&r->objDoc->objects, object);
            FreeObject(object);
        }
    }
    GridState = savedGrid;

    for (int state = 0; state < STATES; state++) {
        SCOPED_TRACE(StateNames[state]);
        const auto &items = seen[state];
        ASSERT_FALSE(items.empty());
        // Every item the menu showed has its row, or is the zoom list or the
        // window list, which the menus leave enabled.
        for (const auto &kv : items) {
            bool listed = false;
            for (const ItemRow &row : Expected)
                listed = listed || kv.first == row.key;
            // atoi gives 0 for a key such as "popup:&Select", so sub-menu items fall through to
            // the last branch and need a row like any fixed command.
            int id = atoi(kv.first.c_str());
            if (id >= IDM_VIEW_SELECT && id <= IDM_VIEW_SELECTLAST)
                EXPECT_EQ(kv.second.state, 'E') << kv.first << " " << kv.second.text;
            else if (id >= IDM_FIRSTCHILD)  // the active window's item is checked
                EXPECT_NE(kv.second.state, 'g') << kv.first << " " << kv.second.text;
            else
                EXPECT_TRUE(listed) << "no row for " << kv.first << " " << kv.second.text;
        }
        // The opposite direction: a row whose item never appeared is a failure too, and the loop
        // moves on before the end iterator could be read.
        for (const ItemRow &row : Expected) {
            auto it = items.find(row.key);
            if (it == items.end()) {
                ADD_FAILURE() << row.key << " was not in the menus";
                continue;
            }
            EXPECT_EQ(it->second.state, row.states[state]) << row.key << " " << it->second.text;
        }
        // The dump writes the tab before a shortcut as a backslash and a t, hence the doubled
        // backslash. A missing key makes at() throw, which ends the test as failed.
        EXPECT_EQ(items.at("6104").text, "From &Clipboard...\\tCtrl+V");
        EXPECT_EQ(items.at("6131").text, state == RECORDING ? "&Record Off\\tCtrl+F2" : "&Record On\\tCtrl+F2");
        EXPECT_EQ(items.at("6237").text, "&Full Screen\\tF2");
        EXPECT_EQ(items.at("6701").text, "Out&line\\tCtrl+L");
    }
    CloseAllImages();
}

// The effect, filter and merge-mode items, which the drawing menu does not
// carry: each is checked when it is the current one, the effects' sub-menu
// follows the first effect, and draw mode leaves the effects as they are.
TEST(MenuState, TheCurrentEffectFilterAndMergeModeAreChecked)
{
    HWND child = ImageIn(IDM_ENTER_PAINTMODE);
    ASSERT_TRUE(RecordOf(child));
    // Built by hand and never shown. The positions matter: 0 and 1 are the effects, 2 is sub-menu
    // A, 3 the first filter, and 4 the sub-menu "Effects" that the checks below address by
    // position.
    HMENU menu = CreatePopupMenu(), a = CreatePopupMenu(), b = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, IDM_EFX_FIRST + 1, "Effect 1");
    AppendMenu(menu, MF_STRING, IDM_EFX_FIRST + 2, "Effect 2");
    AppendMenu(menu, MF_POPUP, (UINT_PTR)a, "A");
    AppendMenu(menu, MF_STRING, IDM_FILTER_FIRST, "Filter 0");
    AppendMenu(menu, MF_POPUP, (UINT_PTR)b, "Effects");
    AppendMenu(menu, MF_STRING, IDM_FILTER_FIRST + 1, "Filter 1");
    AppendMenu(menu, MF_STRING, IDM_CALC_FIRST, "Normal");
    AppendMenu(menu, MF_STRING, IDM_CALC_FIRST + 2, "Merge 2");
    FILTERPRESETSTRUCT preset = {}, *savedPreset = UiToolState.currentPreset;
    preset.values[6] = IDM_FILTER_FIRST + 1;
    UiToolState.currentPreset = &preset;
    UiToolState.mergeMode = IDM_CALC_FIRST + 2;
    // GetMenuState answers all bits set for an item that isn't there, which would read as checked,
    // so the ids asked for must be among those appended above.
    auto checked = [&](UINT item, UINT by) { return (GetMenuState(menu, item, by) & MF_CHECKED) != 0; };
    // Two turns over the same menu: first Effect 2 carries the mark and position 4 doesn't, then
    // the default effect moves it to position 4. The second turn also shows that the old mark is
    // taken away.
    for (LONG effect : {IDM_EFX_FIRST + 2, IDM_EFX_DEFAULT}) {
        UiToolState.rememberedIds[0] = effect;
        SendMessage(hwndFrame, WM_INITMENUPOPUP, (WPARAM)menu, 0);
        EXPECT_EQ(checked(IDM_EFX_FIRST + 1, MF_BYCOMMAND), false);
        EXPECT_EQ(checked(IDM_EFX_FIRST + 2, MF_BYCOMMAND), effect == IDM_EFX_FIRST + 2);
        EXPECT_EQ(checked(4, MF_BYPOSITION), effect == IDM_EFX_DEFAULT);
        EXPECT_FALSE(GetMenuState(menu, 4, MF_BYPOSITION) & MF_GRAYED);
    }
    EXPECT_FALSE(checked(IDM_FILTER_FIRST, MF_BYCOMMAND));
    EXPECT_TRUE(checked(IDM_FILTER_FIRST + 1, MF_BYCOMMAND));
    EXPECT_FALSE(checked(IDM_CALC_FIRST, MF_BYCOMMAND));
    EXPECT_TRUE(checked(IDM_CALC_FIRST + 2, MF_BYCOMMAND));
    // In draw mode the effects keep their state; merge modes are greyed.
    SendMessage(hwndFrame, WM_COMMAND, IDM_ENTER_DRAWMODE, 0);
    // The last turn above left both effects unchecked. Effect 1 is now the current one, yet it
    // stays unchecked after the message, which shows that draw mode doesn't touch these items.
    UiToolState.rememberedIds[0] = IDM_EFX_FIRST + 1;
    SendMessage(hwndFrame, WM_INITMENUPOPUP, (WPARAM)menu, 0);
    EXPECT_TRUE(checked(IDM_EFX_FIRST + 2, MF_BYCOMMAND) == false && checked(IDM_EFX_FIRST + 1, MF_BYCOMMAND) == false);
    EXPECT_FALSE(GetMenuState(menu, IDM_EFX_FIRST + 1, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, IDM_CALC_FIRST, MF_BYCOMMAND) & MF_GRAYED);
    // The preset is a local variable, so the global pointer must stop leading to it before the
    // test returns.
    UiToolState.currentPreset = savedPreset;
    DestroyMenu(menu);
    CloseAllImages();
}

}  // namespace
