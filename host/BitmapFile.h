// Writing a bitmap resource (an info header, a colour table and the pixels) as a .bmp file.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/System.h"

// The .bmp file of a bitmap resource of at least 40 bytes: a 14-byte file header, which tells
// where the pixels start, followed by the resource.
AnsiString BitmapFile(const std::vector<std::uint8_t>& resource);

// Replaces the file `path` with BitmapFile(resource); raises EInOutError naming `path` when
// writing fails.
void WriteBitmapFile(const std::vector<std::uint8_t>& resource, const AnsiString& path);
