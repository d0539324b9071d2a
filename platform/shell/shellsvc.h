// What the layer and its tests see of the shell services beyond win32.h:
// the record of help and sound requests, and the delivery of a drop.
#ifndef PELLORA_SHELL_SHELLSVC_H
#define PELLORA_SHELL_SHELLSVC_H

#include "w32types.h"

#include <string>
#include <vector>

struct HelpRequest {
    std::string file;   // as the program named it
    UINT command;
    ULONG_PTR data;     // the context id, or the key text's first bytes' address
    std::string key;    // HELP_KEY and HELP_PARTIALKEY: the key
};

// Every WinHelp call so far, oldest first; cleared by ShellClearRecords.
std::vector<HelpRequest> ShellHelpRequests();
// Every sound asked for: a file name, "" for an image in memory, or
// "beep" (MessageBeep and a sound that could not be played).
std::vector<std::string> ShellSoundRequests();
void ShellClearRecords();
void ShellRecordSound(const std::string &what);

// Hands a drop of files (UTF-8 paths) at screen point pt to the window
// under it that accepts files (itself or its nearest ancestor with
// WS_EX_ACCEPTFILES), posting WM_DROPFILES; false when none accepts.
bool ShellDropFiles(HWND target, const std::vector<std::string> &files, POINT pt);
// The window that takes a drop of files at screen point pt (the window
// there or its nearest ancestor with WS_EX_ACCEPTFILES); null for none.
HWND ShellDropTarget(POINT pt);
// The local files of a text/uri-list (one URI a line, '#' lines are
// comments): file: URIs percent-decoded to UTF-8 paths; other schemes,
// other hosts and malformed URIs are left out.
std::vector<std::string> ShellFilesFromUriList(const std::string &list);

#endif
