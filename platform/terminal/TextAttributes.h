#pragma once
// How a PC attribute byte (background in the high nibble, foreground in the
// low one, bit 7 blink) is rendered on a terminal.
#include <cstdint>

enum class ColourDepth : std::uint8_t {
  Mono,       // no colours: intensity as bold, light backgrounds as reverse
  Colours8,   // eight colours: the bright foregrounds as bold
  Colours16,  // sixteen colours: the bright foregrounds as colours 8 to 15
};

// Colours are numbered as terminfo's setaf / setab number them (ANSI order:
// black, red, green, yellow, blue, magenta, cyan, white; 8 to 15 bright);
// -1 is the terminal's own default.
struct Rendition {
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Reverse = false;
  bool Blink = false;
  bool operator==(const Rendition&) const = default;
};

// The ANSI number of a PC colour 0 to 7 (blue 1 is ANSI 4, red 4 is ANSI 1,
// and so on).  The map is its own inverse, so it also turns an ANSI number
// into the PC order that terminfo's setf / setb use.
int AnsiColour(int pcColour);

// Light grey on black, the PC's normal text, is the terminal's own normal
// text, so a box drawn over a blank screen sits on the terminal's usual
// background.
Rendition RenditionOf(std::uint8_t attribute, ColourDepth depth);
