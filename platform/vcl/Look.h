// The one look forms are shown in: by the window backend, and by the previews and the overflow
// check of the tools. It fixes the font, the window's frame and bars, and the insets in which
// each kind of control shows its texts, so that a text the check measures as fitting is shown
// whole in a window and one it reports is shown cut there.
#pragma once

namespace lexora::look {

// Every text: DejaVu Sans at a size in pixels, unhinted, so that a text measures the same
// pixels on every machine and screen.
inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr int kFontPixels = 12;

// A form's Width and Height are its outer size. Its client area, where its controls' Left and
// Top count from, lies inside a frame on every side, below a caption bar and (with a main
// menu) a menu bar.
inline constexpr int kFrameWidth = 4;
inline constexpr int kCaptionBarHeight = 22;
inline constexpr int kMenuBarHeight = 20;
inline constexpr int kMenuItemPadding = 8;  // on each side of a menu bar item's caption

inline constexpr int ClientWidth(int formWidth) {
  return formWidth - 2 * kFrameWidth;
}
inline constexpr int ClientHeight(int formHeight, bool hasMenu) {
  return formHeight - 2 * kFrameWidth - kCaptionBarHeight - (hasMenu ? kMenuBarHeight : 0);
}

// Edits, combo boxes and memos: the sunken border and the gap before the text, on each side.
inline constexpr int kEditInset = 4;
// Buttons and panels: the raised border and the gap around the centred caption.
inline constexpr int kButtonInset = 4;
inline constexpr int kBorderWidth = 1;  // of the frame those insets begin with
inline constexpr int kCheckBoxSize = 13;
inline constexpr int kCheckGap = 4;  // between the check box and its caption
inline constexpr int kDropDownButtonWidth = 17;
// A list box's rows: their height, and their text's inset from the list's sides; the first
// row begins below the border and one pixel more.
inline constexpr int kListItemHeight = 16;
inline constexpr int kListInset = 4;
inline constexpr int kListTop = 2;
// A group box's caption sits in a gap of its frame line that begins this far in; the text
// keeps a few pixels from the gap's ends, and ends as far from the right side as it begins.
inline constexpr int kGroupCaptionLeft = 8;
inline constexpr int kGroupCaptionGap = 2;
inline constexpr int kGroupCaptionInset = kGroupCaptionLeft + kGroupCaptionGap;

}  // namespace lexora::look
