#include "platform/terminal/TextAttributes.h"

int AnsiColour(int pcColour) {
  static constexpr int Map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Map[pcColour & 7];
}

Rendition RenditionOf(std::uint8_t attribute, ColourDepth depth) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const bool bright = (fg & 0x08) != 0;
  Rendition r;
  r.Blink = (attribute & 0x80) != 0;
  if (depth == ColourDepth::Mono) {
    // Dark grey is black at high intensity: it stays plain, not bold.
    r.Bold = bright && (fg & 0x07) != 0;
    r.Reverse = bg > (fg & 0x07);
    return r;
  }
  if ((attribute & 0x7F) == 0x07) return r;
  r.Background = AnsiColour(bg);
  r.Foreground = AnsiColour(fg);
  if (bright) {
    if (depth == ColourDepth::Colours16)
      r.Foreground += 8;
    else
      r.Bold = true;
  }
  return r;
}
