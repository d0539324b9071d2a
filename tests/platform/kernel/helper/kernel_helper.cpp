// A second process for the kernel's tests:
//   kernel_helper sem NAME OUTFILE   create the named semaphore, write
//                                    "new" or "exists" to OUTFILE, then
//                                    wait until killed
//   kernel_helper exit CODE          end with exit code CODE
//   kernel_helper args OUTFILE ...   write each further argument on a line
//   kernel_helper temp OUTFILE       write what GetTempPath answers
//   kernel_helper hold OUTFILE       make a spill-like file and a mapped
//                                    delete-on-close file in the
//                                    temporary folder, write the folder
//                                    to OUTFILE, then wait until killed
//   kernel_helper leave OUTFILE      the same, then end with both open
#include "win32.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static void WriteText(const char *file, const char *text)
{
    // Written whole under another name, then renamed, so a reader never
    // sees a partial file.
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.part", file);
    FILE *f = fopen(tmp, "w");
    if (!f)
        exit(3);
    fputs(text, f);
    fclose(f);
    rename(tmp, file);
}

int main(int argc, char **argv)
{
    if (argc >= 4 && strcmp(argv[1], "sem") == 0) {
        HANDLE h = CreateSemaphore(NULL, 1, 1, argv[2]);
        WriteText(argv[3], h && GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : h ? "new" : "failed");
        for (;;)
            pause();
    }
    if (argc >= 3 && strcmp(argv[1], "exit") == 0)
        return atoi(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "args") == 0) {
        std::string all;
        for (int i = 3; i < argc; i++)
            all += std::string(argv[i]) + "\n";
        WriteText(argv[2], all.c_str());
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "temp") == 0) {
        char path[MAX_PATH];
        DWORD n = GetTempPath(sizeof path, path);
        WriteText(argv[2], n ? path : "");
        return 0;
    }
    bool leave = argc >= 3 && strcmp(argv[1], "leave") == 0;
    if (leave || (argc >= 3 && strcmp(argv[1], "hold") == 0)) {
        char path[MAX_PATH], name[MAX_PATH];
        DWORD n = GetTempPath(sizeof path, path);
        if (n == 0 || !GetTempFileName(path, "ZOV", 0, name))
            return 3;
        HANDLE f = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, NULL);
        HANDLE m = f == INVALID_HANDLE_VALUE ? NULL : CreateFileMapping(f, NULL, PAGE_READWRITE, 0, 4096, NULL);
        std::string spill = std::string(path) + "XAJSPILL.TMP";
        HANDLE s = CreateFile(spill.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
        if (!m || s == INVALID_HANDLE_VALUE)
            return 3;
        WriteText(argv[2], path);
        if (leave)
            return 0;
        for (;;)
            pause();
    }
    return 2;
}
