// Small PNG files of 32-bit pixels (blue, green, red, alpha in memory, as
// the renderer keeps them) for fixtures and snapshots.
#ifndef PELLORA_TESTS_PNGFILE_H
#define PELLORA_TESTS_PNGFILE_H

#include <string>
#include <vector>

bool WritePngBGRA(const std::string &path, int width, int height, const unsigned char *pixels);
bool ReadPngBGRA(const std::string &path, int *width, int *height, std::vector<unsigned char> *pixels);

#endif
