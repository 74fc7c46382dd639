/*
 * Builds the banner text and places controls: FollowAnchors scales the design rectangle, then
 * applies the client area's change in pixels.
 */
#include "window/UFormDesign.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/ULineBreak.h"

namespace tarnwick {

std::string MakeBanner() {
  constexpr std::array<std::string_view, 7> lines = {
      "Tarnwick",
      "Version :  " TARNWICK_VERSION_TEXT,
      "",
      "Находит файлы и папки, которые изменяют стандартное содержимое Torvane.",
      "О неполадках сообщайте в трекер задач проекта Tarnwick.",
      "",
      ""};
  std::string banner;
  for (const std::string_view line : lines) {
    banner += line;
    banner += LineBreak;
  }
  return banner;
}

int ScaleToDpi(int design, unsigned dpi) {
  // Signed 64 bits avoid overflow and keep a negative length from turning unsigned.
  const std::int64_t scaled = std::int64_t{design} * std::int64_t{dpi};
  // Half the divisor goes in before the truncating division: 10 at 120 DPI gives 1248 / 96 = 13,
  // and -10 gives -13.
  return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

TControlRect FollowAnchors(const TControlPlace& place, int clientWidth, int clientHeight,
                           unsigned dpi) {
  const int dx = clientWidth - ScaleToDpi(DesignClientWidth, dpi);
  const int dy = clientHeight - ScaleToDpi(DesignClientHeight, dpi);
  TControlRect rect = {ScaleToDpi(place.Rect.Left, dpi), ScaleToDpi(place.Rect.Top, dpi),
                       ScaleToDpi(place.Rect.Width, dpi), ScaleToDpi(place.Rect.Height, dpi)};
  // At 96 DPI a client 867 wide makes dx 100: the edit widens to 770, the button moves to 784.
  if (place.Anchors.Right) {
    (place.Anchors.Left ? rect.Width : rect.Left) += dx;
  }
  if (place.Anchors.Bottom) {
    (place.Anchors.Top ? rect.Height : rect.Top) += dy;
  }
  // dx and dy are negative in a client smaller than the design.
  rect.Width = std::max(rect.Width, 0);
  rect.Height = std::max(rect.Height, 0);
  return rect;
}

}  // namespace tarnwick
