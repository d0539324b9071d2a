// The information box of an open image or of an image file, and the size
// and date of an image's source file.
#include "imagestore/imagestore.h"
#include "imagestore/filetypes.h"
#include "display/display.h"
#include "objects/objects.h"
#include "resources/commands.h"
#include "resources/messages.h"
#include "shell/shell.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// A text of lines appended within its buffer.
struct InfoText {
    char *text;
    // used leaves out the ending zero and stays below size. The order of the fields matters, since
    // FormatImageInfo fills them by position.
    size_t size, used;

    void Add(const char *format, ...)
    {
        if (used + 1 >= size)
            return;
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text + used, size - used, format, args);
        va_end(args);
        // vsnprintf answers the length it wanted, not what it stored. With size 4096, used 4090
        // and an answer of 20, five characters fit and used becomes 4095; later calls then return
        // at the top.
        if (n > 0)
            used = used + (size_t)n < size ? used + (size_t)n : size - 1;
    }
    // "label<tab>value" ending in a line feed.
    void Line(int label, const char *value) { Add("%s\t%s\n", MessageText(label), value); }
};

const char *FileTypeDescription(LONG typeCode)
{
    int row = typeCode == FILETYPE_UNKNOWN ? -1 : FindFileTypeByCode(typeCode);
    if (row < 0 || !FileTypeTable[row].label)
        return MessageText(MSG_INFO_UNKNOWN);
    return FileTypeTable[row].label;
}

// From the title's first "(" on, cut before its first "["; "" without a "(".
void WindowTitlePart(HWND canvas, char *part, size_t size)
{
    char title[MAX_PATH + 64];
    part[0] = 0;
    if (!GetWindowText(GetParent(canvas), title, sizeof title))
        return;
    const char *open = strchr(title, '(');
    if (!open)
        return;
    snprintf(part, size, "%s", open);
    // The search runs on the copy, so a "[" ahead of the "(" has no effect: "a [1] (2:1) b [x]"
    // gives "(2:1) b ".
    char *bracket = strchr(part, '[');
    if (bracket)
        *bracket = 0;
}

void AddOpenImageLines(InfoText &out, IMAGEWINSTRUCT *img, HWND canvas)
{
    if ((img->stateFlags & STATE_DRAWMODE) || HasObjects(img))
        out.Line(MSG_INFO_OBJECTSNAME, GetObjectsFileName(img));
    if (FullScreenView) {
        char part[MAX_PATH + 64];
        WindowTitlePart(canvas, part, sizeof part);
        out.Line(MSG_INFO_WINDOW, part);
    }
    out.Add("%s\t%lu%s\n", MessageText(MSG_INFO_MEMORY), (unsigned long)img->vimage.blockCount * VIBlockSize,
            MessageText(MSG_INFO_BYTES));
}

}  // namespace

int FormatImageInfo(const IMAGEINFOSTRUCT *info, HWND canvas, int flags, char *text, size_t size,
                    const char **title)
{
    InfoText out = {text, size, 0};
    text[0] = 0;
    // Window slot 0 of the canvas holds the record. Without a canvas or a record the open-image
    // lines are left out and the title is the file one, even with IMAGEINFO_OPEN set.
    IMAGEWINSTRUCT *img = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : NULL;
    if (info->name) {
        out.Line(MSG_INFO_FILENAME, info->name);
        out.Line(MSG_INFO_ACCESS,
                 MessageText((info->formatFlags & FMT_READONLY) ? MSG_INFO_READONLY : MSG_INFO_READWRITE));
    }
    // ImageInfoCommand leaves typeCode at 0, which is FILETYPE_TGA, so this line would call any
    // open image a Targa file.
    if (!(flags & IMAGEINFO_OPEN))
        out.Line(MSG_INFO_FILETYPE, FileTypeDescription(info->typeCode));
    if ((flags & IMAGEINFO_OPEN) && img)
        AddOpenImageLines(out, img, canvas);
    if (info->fileSize)
        out.Add("%s\t%lu%s\n", MessageText(MSG_INFO_FILESIZE), (unsigned long)info->fileSize,
                MessageText(MSG_INFO_BYTES));
    // The date may bring its own line feed; a second one would leave an empty line in the box.
    if (info->dateText && info->dateText[0])
        out.Add("%s\t%s%s", MessageText(MSG_INFO_FILEDATE), info->dateText,
                strchr(info->dateText, '\n') ? "" : "\n");
    char kind[64];
    ImageKindText(info->formatFlags, info->bitsPerPixel, kind, sizeof kind);
    out.Line(MSG_INFO_IMAGETYPE, kind);
    out.Add("%s\t%lu%s\n", MessageText(MSG_INFO_BITDEPTH), (unsigned long)info->bitsPerPixel,
            MessageText(MSG_INFO_BITS));
    out.Add("%s\t%lu%s%lu%s\n", MessageText(MSG_INFO_DIMENSIONS), (unsigned long)info->width,
            MessageText(MSG_INFO_COLS), (unsigned long)info->height, MessageText(MSG_INFO_ROWS));
    // Both must be positive: 300 by 0 is shown as unknown.
    if (info->resolutionX > 0 && info->resolutionY > 0)
        out.Add("%s\t%s%ld%s, %s%ld%s\n", MessageText(MSG_INFO_RESOLUTION), MessageText(MSG_INFO_X),
                (long)info->resolutionX, MessageText(MSG_INFO_DPI), MessageText(MSG_INFO_Y), (long)info->resolutionY,
                MessageText(MSG_INFO_DPI));
    else
        out.Line(MSG_INFO_RESOLUTION, MessageText(MSG_INFO_UNKNOWN));
    // With neither flag set the origin is the bottom left corner.
    out.Add("%s\t\t%s%s\n", MessageText(MSG_INFO_ORIGIN),
            MessageText((info->formatFlags & FMT_TOPDOWN) ? MSG_INFO_TOP : MSG_INFO_BOTTOM),
            MessageText((info->formatFlags & FMT_MIRRORED) ? MSG_INFO_RIGHT : MSG_INFO_LEFT));
    out.Add("%s\t\t%s%ld, %s%ld\n", MessageText(MSG_INFO_OFFSET), MessageText(MSG_INFO_X), (long)info->originX,
            MessageText(MSG_INFO_Y), (long)info->originY);
    if (title)
        *title = MessageText((flags & IMAGEINFO_OPEN) && img ? MSG_INFO_IMAGETITLE : MSG_INFO_FILETITLE);
    return (int)out.used;
}

void ShowImageInfo(IMAGEINFOSTRUCT *info, HWND canvas, int flags)
{
    char text[4096];
    const char *title;
    FormatImageInfo(info, canvas, flags, text, sizeof text, &title);
    // MessageBoxA returns only when the box is closed, so HelpContext names this command while it
    // is up and then gets its former value back.
    int kept = HelpContext;
    HelpContext = IDM_SHOW_IMAGEINFO;
    MessageBoxA(hwndFrame, text, title, MB_OK | MB_ICONINFORMATION);
    HelpContext = kept;
}

void ImageInfoCommand(IMAGEWINSTRUCT *img)
{
    if (!img)
        return;
    // Per thread, since a playing queue runs the command on its own thread.
    static thread_local char dateText[32];
    IMAGEINFOSTRUCT info = {};
    info.name = (const char *)img;  // the record starts with its path
    info.width = img->width;
    info.height = img->height;
    info.originX = img->originX;
    info.originY = img->originY;
    info.resolutionX = (LONG)img->resolutionX;
    info.resolutionY = (LONG)img->resolutionY;
    info.bitsPerPixel = img->fileBitsPerPixel;
    info.formatFlags = img->formatFlags;
    // For an image without a file, fileSize stays 0 and dateText null, and FormatImageInfo leaves
    // out both lines.
    if (img->windowFlags & WIN_HASFILE) {
        // The buffer outlives the call and GetImageFileDateSize writes nothing when it cannot open
        // the file, so without this the date of an earlier image could show again.
        dateText[0] = 0;
        GetImageFileDateSize(img, dateText, &info.fileSize);
        info.dateText = dateText;
        DWORD attributes = GetFileAttributes(img->sourcePath);
        // INVALID_FILE_ATTRIBUTES has every bit set and would pass as read-only, so it is ruled
        // out first. The flag goes into info alone; the image's record keeps its own flags.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            info.formatFlags |= FMT_READONLY;
    }
    ShowImageInfo(&info, img->canvas, IMAGEINFO_OPEN);
}

void GetImageFileDateSize(IMAGEWINSTRUCT *img, char *dateText, DWORD *size)
{
    HANDLE file = img->sourceHandle;
    bool opened = false;
    if (file == INVALID_HANDLE_VALUE || file == NULL) {
        // Without write sharing the open would fail while another handle has the file open for
        // writing.
        file = FileOpen(img->sourcePath, 0, FSHARE_READ | FSHARE_WRITE);
        if (file == INVALID_HANDLE_VALUE) {
            // On this path dateText and size keep what the caller put there.
            ReportError(SaveLastError(ERR_SYSTEM), img->sourcePath);
            return;
        }
        opened = true;
    }
    GetFileDateSize(file, dateText, size);
    // A handle opened here is closed here; the record's own is left open.
    if (opened)
        FileClose(file);
}
