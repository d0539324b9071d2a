// A program that asks one question and ends with the answer as its exit
// status, for the script-driven message box test.
#include "win32.h"

int main()
{
    return MessageBox(NULL, "Save the changes?", "Pellora", MB_YESNOCANCEL | MB_ICONQUESTION);
}
