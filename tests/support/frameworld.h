// The program as far as image windows need it, for the tests that make
// them: display, image store with its spill file in a temporary folder of
// the test process, the user-interface thread's tool state and the frame
// with its MDI client.
#ifndef PELLORA_TESTS_FRAMEWORLD_H
#define PELLORA_TESTS_FRAMEWORLD_H

#include <gtest/gtest.h>

#include <string>

#include "shell/shell.h"

// The user-interface thread's tool state, and the test process's folder
// (TMPDIR while the tests run).
extern TOOLSTATESTRUCT UiToolState;
extern std::string Folder;

struct FrameWorld : ::testing::Environment {
    // name: the folder's prefix; title: the frame's; sink, when given,
    // takes every box shown through MessageBoxF.
    FrameWorld(const char *name, const char *title,
               int (*sink)(HWND owner, const char *text, const char *title, UINT flags) = nullptr)
        : name(name), title(title), sink(sink)
    {
    }
    void SetUp() override;
    void TearDown() override;

    const char *name;
    const char *title;
    int (*sink)(HWND owner, const char *text, const char *title, UINT flags);
};

#endif
