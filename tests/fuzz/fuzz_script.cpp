// The input script's lines under libFuzzer: every line of the input is
// parsed as the script reader parses it; what a line that parses carries
// is within what running it takes.
#include "driver/driver.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string all((const char *)data, size);
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        ScriptLine s;
        std::string error;
        bool ok = ParseScriptLine(all.substr(at, end - at), &s, &error);
        if (!ok && error.empty())
            __builtin_trap(); // a refused line always says why
        if (ok && s.cmd.find("key") == 0 && s.vk == 0)
            __builtin_trap();
        if (ok && s.cmd == "drag" && (s.steps < 1 || s.steps > 10000))
            __builtin_trap();
        at = end + 1;
    }
    return 0;
}
