/*
 * Turns a bitmap resource held in memory into a complete .bmp file by working out the missing file
 * header from fields of the resource's own header.
 */
#include "BitmapFile.h"

#include "vcl/FileSystem.h"

namespace {

// Nothing here checks bounds, so `at + width` must not exceed the size of `bytes`.
std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes, size_t at, size_t width) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

void AppendLittleEndian(AnsiString& out, std::uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

AnsiString BitmapFile(const std::vector<std::uint8_t>& resource) {
  const std::uint32_t headerSize = LittleEndian(resource, 0, 4);
  const std::uint32_t bitCount = LittleEndian(resource, 14, 2);
  const std::uint32_t coloursUsed = LittleEndian(resource, 32, 4);
  // A stored count of 0 means the full table for depths up to 8 bits, and no table above that.
  // With a 40-byte header, 8 bits and a count of 0 there are 256 colours, so the pixels start at
  // 14 + 40 + 4 * 256 = 1078.
  const std::uint32_t colours = coloursUsed ? coloursUsed : (bitCount <= 8 ? 1u << bitCount : 0);
  AnsiString file = "BM";
  AppendLittleEndian(file, static_cast<std::uint32_t>(14 + resource.size()), 4);
  AppendLittleEndian(file, 0, 4);
  AppendLittleEndian(file, 14 + headerSize + 4 * colours, 4);
  file.append(resource.begin(), resource.end());
  return file;
}

void WriteBitmapFile(const std::vector<std::uint8_t>& resource, const AnsiString& path) {
  const AnsiString file = BitmapFile(resource);
  lexora::ReplaceFile(path, [&](lexora::FileSink& sink) { sink.Append(file); });
}
