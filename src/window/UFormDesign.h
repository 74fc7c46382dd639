// What both windows show and where, whatever toolkit draws them: the application's title, the
// controls' captions, the memo's banner, and each control's place at the design client size
// with the edges it keeps its distance to when the window is resized. It creates no control:
// each window maps these onto its toolkit (the Windows window also onto its DPI).
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The application's title: the window's caption and the caption of its error boxes.
inline constexpr std::string_view ApplicationTitle = "Tarnwick";
// The label's and the Check button's captions; the letter after '&' is the one that goes
// with Alt (to the folder edit, to a run).
inline constexpr std::string_view LabelCaption = "&Папка с установленными Torvane";
inline constexpr std::string_view ButtonCaption = "П&роверка";

// The character both memos and status bars show for the UTF-16 unit `unit` of a report line.
// Control characters in a name would split its line, hide part of it or break it into
// columns, so they are shown as their pictures (U+2400 + code, U+2421 for DEL); C1 controls
// and the line and paragraph separators, which have none, as U+FFFD. One line of the report
// is then one line of the memo, and the status bar follows the memo's lines.
constexpr char16_t MemoCharacter(char16_t unit) {
  if (unit < 0x20) {
    return static_cast<char16_t>(0x2400 + unit);
  }
  if (unit == 0x7F) {
    return u'\u2421';
  }
  if ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029) {
    return u'\uFFFD';
  }
  return unit;
}

// The memo's seven banner lines, each followed by the platform's line break: its text before
// the first run and at the start of each.
std::string MakeBanner();

// The client area the controls' places are given for (at 96 DPI), and the window's initial
// size.
inline constexpr int DesignClientWidth = 767;
inline constexpr int DesignClientHeight = 483;
// The smallest client area (at 96 DPI) where every control still shows whole: the label, an
// edit wide enough for a short path beside the Check button, and a few lines of the memo
// above the status bar.
inline constexpr int MinimumClientWidth = 320;
inline constexpr int MinimumClientHeight = 160;

// The edges of the client area a control keeps its distance to.
struct TAnchors {
  bool Left = true;
  bool Top = true;
  bool Right = false;
  bool Bottom = false;
};

// A rectangle in the client area, in pixels.
struct TControlRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TControlRect&) const = default;
};

// A control's place at the design client size, at 96 DPI.
struct TControlPlace {
  TControlRect Rect;
  TAnchors Anchors;
};

inline constexpr TControlPlace LabelPlace = {{8, 10, 165, 13}, {}};
inline constexpr TControlPlace EditPlace = {{8, 29, 670, 21}, {true, true, true, false}};
inline constexpr TControlPlace ButtonPlace = {{684, 27, 75, 25}, {false, true, true, false}};
inline constexpr TControlPlace MemoPlace = {{8, 56, 751, 402}, {true, true, true, true}};
inline constexpr TControlPlace StatusBarPlace = {{0, 464, 767, 19}, {true, false, true, true}};

// A length designed at 96 DPI at `dpi`, rounded to the nearest pixel (halves away from zero,
// as Windows scales).
int ScaleToDpi(int design, unsigned dpi);

// Where a control designed at `place` goes in a client area of `clientWidth` x `clientHeight`
// at `dpi`: an edge anchored on both sides stretches, one anchored on the far side only moves,
// others stay; a control never gets a negative size.
TControlRect FollowAnchors(const TControlPlace& place, int clientWidth, int clientHeight,
                           unsigned dpi = 96);

}  // namespace tarnwick
