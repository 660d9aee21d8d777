/*
 * Checks the palette entry of the design package and its icon, byte by byte. The icon is a bitmap
 * without file header: 40 bytes of information header, 64 bytes of colour table, then the pixel
 * rows. Two helpers decode numbers and pixels from those bytes, and the last tests compare the
 * icon with the bitmap file the host writes from it.
 */
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "TempDir.h"

namespace {

// Reads a little-endian number of at most four bytes: 90 01 00 00 in hex gives 0x90 + 0x100 = 400.
// Reading past the end throws, because of at().
std::uint32_t Field(const std::vector<std::uint8_t>& bytes, size_t at, size_t width) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes.at(at + i)} << (8 * i);
  return value;
}

// The colour index of pixel (x, y), y counted from the top; rows are stored bottom first,
// 16 bytes each, two pixels a byte with the left one in the high nibble.
int PixelAt(const std::vector<std::uint8_t>& icon, int x, int y) {
  // For pixel (12, 3) the row is 21, so the byte is 40 + 64 + 336 + 6 = 446, and the even x takes
  // its high nibble.
  const size_t row = static_cast<size_t>(24 - y);
  const std::uint8_t pair = icon.at(40 + 64 + row * 16 + static_cast<size_t>(x / 2));
  return x % 2 == 0 ? pair >> 4 : pair & 0xF;
}

// Positions in the colour table that the test of the sixteen colours checks.
constexpr int kSilver = 8, kGray = 7, kRed = 9, kBlue = 12;

class PaletteIcon : public HostWithPackage {
 protected:
  std::vector<std::uint8_t> Icon() {
    auto items = host.PaletteItems("Lexora");
    // Without a palette item the result is empty, so the callers' size check fails before a byte
    // is read.
    return items.empty() ? std::vector<std::uint8_t>() : items[0].Icon;
  }
};

TEST_F(PaletteIcon, ThePageLexoraHoldsExactlyTQLexoraFromTheDesignPackage) {
  EXPECT_EQ(host.PalettePages(), std::vector<AnsiString>{"Lexora"});
  auto items = host.PaletteItems("Lexora");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Class, FindClass("TQLexora"));
  EXPECT_EQ(items[0].Package, "LexoraPackageD");
}

struct HeaderField {
  const char* name;
  size_t offset;
  size_t width;
  std::uint32_t value;
};

TEST_F(PaletteIcon, IsA25By25SixteenColourBitmapOf504Bytes) {
  const std::vector<std::uint8_t> icon = Icon();
  // 40 + 64 + 25 rows of 16 bytes = 504. A row needs 13 bytes for 25 pixels and is padded to a
  // multiple of four.
  ASSERT_EQ(icon.size(), 504u);
  const HeaderField fields[] = {
      {"biSize", 0, 4, 40},        {"biWidth", 4, 4, 25},    {"biHeight", 8, 4, 25},
      {"biPlanes", 12, 2, 1},      {"biBitCount", 14, 2, 4}, {"biCompression", 16, 4, 0},
      {"biSizeImage", 20, 4, 400}, {"biClrUsed", 32, 4, 16},
  };
  for (const HeaderField& f : fields) EXPECT_EQ(Field(icon, f.offset, f.width), f.value) << f.name;
}

TEST_F(PaletteIcon, CarriesTheStandardSixteenColoursAsBlueGreenRed) {
  // Stored as blue, green, red and a zero byte, an entry reads as 0xRRGGBB through Field: 00 00 80
  // 00 gives 0x800000.
  const std::uint32_t rgb[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  const std::vector<std::uint8_t> icon = Icon();
  ASSERT_EQ(icon.size(), 504u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(Field(icon, 40 + 4 * i, 4), rgb[i]) << "colour " << i;
}

TEST_F(PaletteIcon, ShowsBlueCornersARedCentreAndGreyLinesOnSilver) {
  const std::vector<std::uint8_t> icon = Icon();
  ASSERT_EQ(icon.size(), 504u);
  struct Spot {
    int x, y, colour;
  };
  const Spot spots[] = {
      {0, 0, kSilver}, {24, 24, kSilver}, {12, 3, kBlue},  {3, 20, kBlue},
      {21, 20, kBlue}, {12, 14, kRed},    {12, 20, kGray}, {12, 9, kGray},
  };
  for (const Spot& s : spots)
    EXPECT_EQ(PixelAt(icon, s.x, s.y), s.colour) << "pixel " << s.x << "," << s.y;
}

TEST_F(PaletteIcon, IsWrittenOutAsTheBitmapFileKeptWithThePackageSources) {
  TempDir dir;
  const AnsiString path = dir.File("TQLexora.bmp");
  // The class name is given in lower case on purpose; the lookup must ignore case.
  host.WritePaletteIcon("tqlexora", path);
  const AnsiString written = ReadWholeFile(path);
  EXPECT_EQ(written, ReadWholeFile(LEXORA_SOURCE_DIR "/designtime/TQLEXORA.bmp"));
  ASSERT_EQ(written.size(), 518u);
  EXPECT_EQ(written.substr(0, 2), "BM");
  const std::vector<std::uint8_t> header(written.begin(), written.begin() + 14);
  // The file size is 14 + 504 = 518, and the pixels start at 14 + 40 + 64 = 118.
  EXPECT_EQ(Field(header, 2, 4), 518u);
  EXPECT_EQ(Field(header, 10, 4), 118u);
  const std::vector<std::uint8_t> icon = Icon();
  EXPECT_EQ(AnsiString(written.begin() + 14, written.end()), AnsiString(icon.begin(), icon.end()));
}

TEST_F(PaletteIcon, WritingTheIconOfAClassNotOnThePaletteIsRefused) {
  TempDir dir;
  EXPECT_THROW(host.WritePaletteIcon("TButton", dir.File("TButton.bmp")), Exception);
  // Here the class is on the palette but the target directory does not exist, so the error is one
  // of file access.
  EXPECT_THROW(host.WritePaletteIcon("TQLexora", dir.File("missing/TQLexora.bmp")), EInOutError);
}

}  // namespace
