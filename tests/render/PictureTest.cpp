// Pictures of restored forms written as PNG and SVG files: size, chrome, controls in place.
#include "Picture.h"

#include <gtest/gtest.h>

#include "FormLook.h"
#include "Overflow.h"
#include "PreviewFixture.h"
#include "TempDir.h"
#include "ThrownMessage.h"

namespace {

using render::ClientArea;
using render::SheetPanel;
namespace colour = render::colour;

// Client coordinates below are inside a form without a menu: they start at ClientArea().
const char* const kFixture = R"(object PreviewForm: TPreviewForm
  Width = 300
  Height = 200
  Caption = 'Preview'
  object NameLabel: TLabel
    Left = 8
    Top = 10
    Width = 60
    Height = 16
    Caption = '&Name:'
  end
  object NameEdit: TEdit
    Left = 80
    Top = 8
    Width = 150
    Height = 24
  end
  object AgreeCheck: TCheckBox
    Left = 8
    Top = 40
    Width = 120
    Height = 20
    Caption = 'Agree'
    Checked = True
  end
  object NewsCheck: TCheckBox
    Left = 140
    Top = 40
    Width = 120
    Height = 20
    Caption = 'News'
  end
  object HiddenEdit: TEdit
    Left = 150
    Top = 120
    Width = 60
    Height = 24
    Visible = False
  end
  inline AddressFrame: TAddressFrame
    Left = 8
    Top = 70
    Width = 200
    Height = 40
    object StreetEdit: TEdit
      Left = 40
      Top = 8
      Width = 120
      Height = 24
    end
  end
  object OkButton: TButton
    Left = 200
    Top = 130
    Width = 80
    Height = 28
    Caption = 'OK'
  end
end
)";

// Restores kFixture for each test, has WriteImage draw it into a temporary folder and reads the
// file back. Tests probe pixels by client coordinates, taken from the Left and Top values in the
// fixture text, and ClientPixel shifts them to picture coordinates. A change to the form before
// WriteFixturePng shows in the picture, since drawing happens at that call.
class PictureTest : public ::testing::Test {
 protected:
  // 300 and 200 repeat the fixture's Width and Height, and false stands for a form without a menu.
  // They must change together, or every probe misses its control.
  PictureTest() : form(RestoreForm(kFixture)), client(ClientArea(300, 200, false)) {}

  // Writes the fixture alone to a PNG file and decodes it.
  std::string WriteFixturePng() {
    std::string path = dir.File("form.png");
    // One panel with an empty title and no preparation: the picture is then exactly as large as
    // the form, with no sheet around it.
    render::Drawing drawing = render::WriteImage(*form, {{"", {}}}, text, path);
    EXPECT_EQ(drawing.size.width, 300);
    EXPECT_EQ(drawing.size.height, 200);
    return path;
  }
  unsigned ClientPixel(const PngPixels& png, int x, int y) const {
    return png.At(client.x + x, client.y + y);
  }

  render::TextSetter text;
  TempDir dir;
  std::unique_ptr<TWinControl> form;
  render::Box client;
};

TEST_F(PictureTest, APngOfOneFormHasTheFormsSize) {
  PngHeader header = ReadPngHeader(ReadWholeFile(WriteFixturePng()));
  EXPECT_EQ(header.width, 300u);
  EXPECT_EQ(header.height, 200u);
}

TEST_F(PictureTest, TheCaptionBarIsBlueAndTheClientAreaTheFaceColour) {
  PngPixels png(WriteFixturePng());
  ASSERT_TRUE(png.Ok());
  // One pixel inside the frame in both directions, which is the caption bar's corner and clear of
  // its text.
  unsigned caption = png.At(render::kFrameWidth + 1, render::kFrameWidth + 1);
  // Compares the lowest byte, blue, with bits 16 to 23, red. Blue must lead by more than 64, so
  // the test does not depend on one exact shade.
  EXPECT_GT(caption & 0xFF, (caption >> 16 & 0xFF) + 0x40) << std::hex << caption;
  // The point (150, 60) is in the first row under the check boxes, which cover rows 40 to 59, and
  // above AddressFrame at 70.
  EXPECT_EQ(ClientPixel(png, 150, 20 + 40), colour::kFace);  // between the check boxes
  render::Box captionText = render::CaptionRoom(render::ControlKind::Form, 300, 0).box;
  EXPECT_FALSE(
      png.HasDarkPixel(captionText.x, captionText.y, captionText.width, captionText.height))
      << "the caption is white on blue";
}

TEST_F(PictureTest, ControlsAreDrawnAtTheirPlacesWithTheirState) {
  PngPixels png(WriteFixturePng());
  ASSERT_TRUE(png.Ok());
  // (220, 20) is 10 pixels from the right edge of the edit, which spans 80 to 230.
  EXPECT_EQ(ClientPixel(png, 80 + 140, 8 + 12), colour::kWindow) << "inside NameEdit";
  EXPECT_TRUE(png.HasDarkPixel(client.x + 8, client.y + 10, 60, 16)) << "NameLabel's caption";
  // Reads only the inside of the box, starting 3 pixels from its left and with a side 6 pixels
  // shorter, so that the box's own outline is not taken for a mark.
  auto checkMark = [&](int left) {
    return png.HasDarkPixel(client.x + left + 3, client.y + 40 + 6, render::kCheckBoxSize - 6,
                            render::kCheckBoxSize - 6);
  };
  EXPECT_TRUE(checkMark(8)) << "AgreeCheck is checked";
  EXPECT_FALSE(checkMark(140)) << "NewsCheck is not";
  // (180, 132) is the middle of HiddenEdit, so the face colour there means nothing was drawn.
  EXPECT_EQ(ClientPixel(png, 150 + 30, 120 + 12), colour::kFace) << "HiddenEdit is not drawn";
  // Leaves 4 pixels out on each side of the 80 x 28 button, so that dark edges do not count as its
  // caption.
  EXPECT_TRUE(png.HasDarkPixel(client.x + 200 + 4, client.y + 130 + 4, 72, 20)) << "OK";
}

TEST_F(PictureTest, FramesAreDrawnInPlace) {
  PngPixels png(WriteFixturePng());
  ASSERT_TRUE(png.Ok());
  // Positions add up through the nesting: frame at 8, edit at 40 inside it, then 100 into the edit
  // gives x = 148; 70 + 8 + 12 gives y = 90.
  EXPECT_EQ(ClientPixel(png, 8 + 40 + 100, 70 + 8 + 12), colour::kWindow) << "StreetEdit";
  // x = 28 is inside the frame, which starts at 8, but before the edit at 48.
  EXPECT_EQ(ClientPixel(png, 8 + 20, 70 + 8 + 12), colour::kFace) << "left of StreetEdit";
}

// The fixture in a right-to-left form: a client area 292 pixels wide, each control's right
// edge where its left edge was from the left.
TEST_F(PictureTest, ARightToLeftFormIsDrawnMirrored) {
  form->SetBiDiMode(TBiDiMode::bdRightToLeft);
  PngPixels png(WriteFixturePng());
  ASSERT_TRUE(png.Ok());
  // A mirrored left edge is the client width less the old left less the control's width: NameEdit
  // 62, AgreeCheck 164, NewsCheck 32.
  const int nameEdit = 292 - 80 - 150, agree = 292 - 8 - 120, news = 292 - 140 - 120;
  EXPECT_EQ(ClientPixel(png, nameEdit + 10, 8 + 12), colour::kWindow) << "inside NameEdit";
  // (220, 20) was inside the edit as designed, 80 to 230, but is past its mirrored right edge at
  // 212.
  EXPECT_EQ(ClientPixel(png, 80 + 140, 8 + 12), colour::kFace) << "NameEdit's designed place";
  const int nameLabel = 292 - 8 - 60;
  // The first 12 columns of the 60 pixel label must be empty and the last 16 must not, which tells
  // right-aligned text from text that merely moved along with its control.
  EXPECT_FALSE(png.HasDarkPixel(client.x + nameLabel, client.y + 10, 12, 16))
      << "NameLabel's caption stands at the right of its room";
  EXPECT_TRUE(png.HasDarkPixel(client.x + nameLabel + 44, client.y + 10, 16, 16));
  auto checkMark = [&](int left) {
    return png.HasDarkPixel(client.x + left + 3, client.y + 40 + 6, render::kCheckBoxSize - 6,
                            render::kCheckBoxSize - 6);
  };
  // The box stands at the far end of the 120 pixel control, so its offset is the width less the
  // box.
  const int markAtRight = 120 - render::kCheckBoxSize;
  EXPECT_TRUE(checkMark(agree + markAtRight)) << "AgreeCheck's mark at its right";
  EXPECT_FALSE(checkMark(agree)) << "and not at its left";
  EXPECT_FALSE(checkMark(news + markAtRight)) << "NewsCheck is not checked";
  // Mirroring applies at each level: the frame moves to 84 in the form and the edit to 40 in the
  // 200 pixel frame, so the edit spans 124 to 244. The second probe, at 254, is still inside the
  // frame.
  const int street = (292 - 8 - 200) + (200 - 40 - 120);
  EXPECT_EQ(ClientPixel(png, street + 10, 70 + 8 + 12), colour::kWindow) << "StreetEdit";
  EXPECT_EQ(ClientPixel(png, street + 130, 70 + 8 + 12), colour::kFace) << "right of it";
}

TEST(MirroredPicture, TheMenuBarRunsFromTheRight) {
  auto form = RestoreForm(R"(object MenuForm: TForm
  Width = 300
  Height = 120
  object Menu: TMainMenu
    object FileItem: TMenuItem
      Caption = 'File'
    end
  end
end
)");
  ASSERT_TRUE(form);
  render::TextSetter text;
  TempDir dir;
  const render::Box bar = render::MenuBar(300, true);
  // Draws the form anew at each call, so the answer follows the reading direction set just before.
  // Two rows at the top and bottom of the bar are left out to keep its edges from counting as
  // text.
  auto darkAt = [&](int from, int width) {
    render::WriteImage(*form, {{"", {}}}, text, dir.File("menu.png"));
    PngPixels png(dir.File("menu.png"));
    return png.HasDarkPixel(bar.x + from, bar.y + 2, width, bar.height - 4);
  };
  EXPECT_TRUE(darkAt(0, 40));
  EXPECT_FALSE(darkAt(bar.width - 40, 40));
  form->SetBiDiMode(TBiDiMode::bdRightToLeft);
  EXPECT_FALSE(darkAt(0, 40));
  EXPECT_TRUE(darkAt(bar.width - 40, 40));
}

TEST_F(PictureTest, SideBySidePanelsAreDrawnInOrderEachAfterItsPreparation) {
  std::vector<std::string> captions;
  auto showing = [&](const char* caption) {
    // The caption is captured by value because the parameter is gone by the time WriteImage runs
    // the preparation. The list is captured by reference and outlives the call.
    return [&, caption] {
      form->SetCaption(caption);
      captions.push_back(caption);
    };
  };
  std::string path = dir.File("both.png");
  render::Drawing drawing = render::WriteImage(
      *form, {{"English", showing("Preview")}, {"Deutsch", showing("Vorschau")}}, text, path);
  // Each preparation ran once, in panel order. Both change the same form, so the first panel has
  // to be drawn before the second one is prepared.
  EXPECT_EQ(captions, (std::vector<std::string>{"Preview", "Vorschau"}));
  render::PictureSize sheet = render::SheetSize(*form, 2);
  EXPECT_EQ(drawing.size.width, sheet.width);
  // The sheet is larger than two 300 x 200 forms set edge to edge.
  EXPECT_GT(sheet.width, 2 * 300);
  EXPECT_GT(sheet.height, 200);
  PngHeader header = ReadPngHeader(ReadWholeFile(path));
  EXPECT_EQ(header.width, static_cast<unsigned>(sheet.width));
  EXPECT_EQ(header.height, static_cast<unsigned>(sheet.height));
}

TEST_F(PictureTest, AFailedPreparationLeavesTheFileAlone) {
  std::string path = dir.File("kept.png");
  WriteWholeFile(path, "old");
  auto failing = [] { throw EInOutError("german.lng: No such file or directory"); };
  // The first panel can be drawn and only the second fails. The old content must survive that too,
  // so the target may not be touched before the last preparation has succeeded.
  EXPECT_THROW(render::WriteImage(*form, {{"", {}}, {"", failing}}, text, path), EInOutError);
  EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST_F(PictureTest, AnSvgFileDeclaresTheFormsSize) {
  // The upper-case extension also shows that WriteImage picks the format regardless of letter
  // case.
  std::string path = dir.File("form.SVG");
  render::WriteImage(*form, {{"", {}}}, text, path);
  std::string svg = ReadWholeFile(path);
  // rfind from position 0 can only match at the very start, so this is a "starts with" test.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"300px\" height=\"200px\""), std::string::npos) << svg.substr(0, 300);
}

TEST_F(PictureTest, AnUnwritablePathRaisesAnInOutErrorNamingIt) {
  // The folders do not exist in the new temporary directory, so the file cannot be created.
  std::string path = dir.File("no/such/folder/form.png");
  const std::string message = ThrownMessage<EInOutError>([&] {
    render::WriteImage(*form, {{"", {}}}, text, path);
  });
  EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
}

TEST(ImageFormat, FollowsTheExtensionInAnyLetterCase) {
  EXPECT_EQ(render::FormatOfPath("out.png"), render::ImageFormat::Png);
  // Only the end of the path decides: ".svg" in a folder name has no effect.
  EXPECT_EQ(render::FormatOfPath("dir.svg/OUT.PNG"), render::ImageFormat::Png);
  EXPECT_EQ(render::FormatOfPath("out.Svg"), render::ImageFormat::Svg);
  // Refused are another format, a name without a dot, a bare extension without a name, an
  // extension that is not the last, and an empty path.
  for (const char* refused : {"out.jpg", "png", ".png", "out.png.txt", ""})
    EXPECT_THROW(render::FormatOfPath(refused), std::invalid_argument) << refused;
}

TEST(PictureSize, AFrameWithoutASizeReachesPastItsFarthestControl) {
  auto frame = RestoreForm(R"(object LooseFrame: TFrame
  object FarEdit: TEdit
    Left = 100
    Top = 50
    Width = 80
    Height = 24
  end
end
)");
  ASSERT_TRUE(frame);
  // The frame stores no size, so it comes from FarEdit: right edge 100 + 80 = 180, bottom 50 + 24
  // = 74. The margin added to the width stays under 20.
  render::PictureSize size = render::SizeOfPicture(*frame);
  EXPECT_GT(size.width, 180);
  EXPECT_GT(size.height, 74);
  EXPECT_LT(size.width, 180 + 20);
}

const char* const kScripts = R"(object ScriptsForm: TScriptsForm
  Width = 320
  Height = 120
  Caption = 'Настройки «Заметки»'
  object GreekLabel: TLabel
    Left = 8
    Top = 8
    Width = 200
    Height = 16
    Caption = 'Ελληνικά και ελληνικά'
  end
  object CancelButton: TButton
    Left = 8
    Top = 40
    Width = 100
    Height = 28
    Caption = '&Отмена'
  end
end
)";

TEST(NonLatinTexts, AreDrawnWithoutMissingGlyphs) {
  render::TextSetter text;
  TempDir dir;
  auto form = RestoreForm(kScripts);
  // Draws the form again at each call, so the count belongs to the texts it has at that moment.
  auto unknownGlyphs = [&] {
    return render::WriteImage(*form, {{"", {}}}, text, dir.File("scripts.png")).unknownGlyphs;
  };
  EXPECT_EQ(unknownGlyphs(), 0);
  // The three bytes are one character in UTF-8, U+E000, hence a count of exactly 1 below.
  form->Controls(0)->SetText("\xEE\x80\x80");  // a private-use character no font covers
  EXPECT_EQ(unknownGlyphs(), 1);
}

// A button whose caption is far wider than the button, and one whose caption fits.
const char* const kOverflowFixture = R"(object MarkForm: TPreviewForm
  Width = 300
  Height = 120
  Caption = 'Marks'
  object TightButton: TButton
    Left = 20
    Top = 20
    Width = 40
    Height = 28
    Caption = 'A caption far too wide for this button'
  end
  object RoomyButton: TButton
    Left = 120
    Top = 20
    Width = 120
    Height = 28
    Caption = 'OK'
  end
end
)";

// Draws a form with one overflowing and one fitting button, with marks on or off, and samples
// pixels along the buttons' edges for the mark colour. The samples rely on FindOverflows reporting
// the tight button alone, which the first test establishes.
class OverflowMarkTest : public ::testing::Test {
 protected:
  OverflowMarkTest() : form(RestoreForm(kOverflowFixture)), client(ClientArea(300, 120, false)) {}

  std::string WritePng(render::OverflowMarks marks) {
    std::string path = dir.File("marks.png");
    render::WriteImage(*form, {{"", {}}}, text, path, marks);
    return path;
  }
  // The pixels in the middle of each side of the client box, just inside it.
  std::vector<unsigned> BorderPixels(const PngPixels& png, const render::Box& box) const {
    int left = client.x + box.x, top = client.y + box.y;
    int midX = left + box.width / 2, midY = top + box.height / 2;
    // Two neighbouring columns are read at the left, so an outline one pixel thick would fail.
    // Right() and Bottom() lie just past the box, hence the - 1: for the tight button the last
    // column is 20 + 40 - 1 = 59.
    return {png.At(left, midY), png.At(left + 1, midY), png.At(box.Right() + client.x - 1, midY),
            png.At(midX, top), png.At(midX, box.Bottom() + client.y - 1)};
  }

  render::TextSetter text;
  TempDir dir;
  std::unique_ptr<TWinControl> form;
  render::Box client;
  // These repeat the Left, Top, Width and Height of the two buttons in kOverflowFixture and must
  // be kept in step with them.
  const render::Box tight{20, 20, 40, 28}, roomy{120, 20, 120, 28};
};

TEST_F(OverflowMarkTest, TheFixtureOverflowsOnlyTheTightButton) {
  std::vector<render::Overflow> found = render::FindOverflows(form.get(), text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "TightButton.Caption");
  // The finding points at the control itself, so a caller can locate it without parsing the key.
  EXPECT_EQ(found[0].control, form->FindComponent("TightButton"));
}

TEST_F(OverflowMarkTest, AControlWhoseTextOverflowsIsOutlinedInRed) {
  PngPixels png(WritePng(render::OverflowMarks::Drawn));
  ASSERT_TRUE(png.Ok());
  for (unsigned rgb : BorderPixels(png, tight))
    EXPECT_EQ(rgb, colour::kOverflowMark) << std::hex << rgb;
  // The fitting button is the counter-check: marks are on, yet it gets no outline.
  for (unsigned rgb : BorderPixels(png, roomy))
    EXPECT_NE(rgb, colour::kOverflowMark) << std::hex << rgb;
}

TEST_F(OverflowMarkTest, NoOutlineWhenMarksAreOmitted) {
  PngPixels png(WritePng(render::OverflowMarks::Omitted));
  ASSERT_TRUE(png.Ok());
  for (unsigned rgb : BorderPixels(png, tight))
    EXPECT_NE(rgb, colour::kOverflowMark) << std::hex << rgb;
}

TEST_F(OverflowMarkTest, AFormCaptionThatOverflowsOutlinesTheCaptionBar) {
  // 200 wide letters cannot fit a form 300 pixels across.
  form->SetCaption(std::string(200, 'W'));
  PngPixels png(WritePng(render::OverflowMarks::Drawn));
  ASSERT_TRUE(png.Ok());
  render::Box bar = render::CaptionBar(300);
  // The outline follows the caption bar, so its left column and top row carry the mark colour.
  EXPECT_EQ(png.At(bar.x, bar.y + bar.height / 2), colour::kOverflowMark);
  EXPECT_EQ(png.At(bar.x + bar.width / 2, bar.y), colour::kOverflowMark);
}

}  // namespace
