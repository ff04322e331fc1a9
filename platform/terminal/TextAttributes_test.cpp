#include "platform/terminal/TextAttributes.h"

#include <gtest/gtest.h>

namespace {

TEST(TextAttributes, AttributeToRendition) {
  using D = ColourDepth;
  struct Case {
    std::uint8_t Attr;
    D Depth;
    Rendition Want;  // Foreground, Background, Bold, Reverse, Blink
  };
  const Case cases[] = {
      // Yellow on red and bright white on red, the alert's colours.
      {0x4E, D::Colours16, {11, 1, false, false, false}},
      {0x4E, D::Colours8, {3, 1, true, false, false}},
      {0x4F, D::Colours16, {15, 1, false, false, false}},
      {0x4F, D::Colours8, {7, 1, true, false, false}},
      // The shadow: dark grey on black.
      {0x08, D::Colours16, {8, 0, false, false, false}},
      {0x08, D::Colours8, {0, 0, true, false, false}},
      // Blue and cyan trade places with red and yellow between the orders.
      {0x13, D::Colours8, {6, 4, false, false, false}},
      {0x61, D::Colours8, {4, 3, false, false, false}},
      // Normal text is the terminal's normal text; bit 7 blinks.
      {0x07, D::Colours16, {-1, -1, false, false, false}},
      {0x87, D::Colours8, {-1, -1, false, false, true}},
      {0xCE, D::Colours16, {11, 1, false, false, true}},
      // Without colours: intensity is bold, a lighter background reverse.
      {0x07, D::Mono, {-1, -1, false, false, false}},
      {0x0F, D::Mono, {-1, -1, true, false, false}},
      {0x70, D::Mono, {-1, -1, false, true, false}},
      {0x4E, D::Mono, {-1, -1, true, false, false}},
      {0x08, D::Mono, {-1, -1, false, false, false}},
      {0xF0, D::Mono, {-1, -1, false, true, true}},
  };
  for (const Case& c : cases) {
    const Rendition r = RenditionOf(c.Attr, c.Depth);
    EXPECT_EQ(r, c.Want) << "attribute 0x" << std::hex << int(c.Attr) << " depth " << int(c.Depth) << std::dec
                         << ": fg " << r.Foreground << " bg " << r.Background << " bold " << r.Bold << " rev "
                         << r.Reverse << " blink " << r.Blink;
  }
}

}  // namespace
