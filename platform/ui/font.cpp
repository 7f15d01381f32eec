/*
 * Measures text by fixed width factors instead of real glyphs. Both measuring functions decode the
 * text into code points and add up their widths; measureText() also breaks lines, between any two
 * characters and not just at spaces.
 */
#include "platform/ui/font.h"

#include <algorithm>
#include <cmath>


namespace ui {

namespace {

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || c >= 0x20000;
}

// Decodes UTF-8 leniently: a broken byte counts as one narrow character.
template <class F>
void forEachCodePoint(std::string_view s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length. For E4 B8 8B, E4 >> 4 is 14, so n is 3; the mask 0x7F >> 3
    // keeps 4, and the next two bytes bring it to 0x4E0B.
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text counts byte by byte.
    if (i + n > s.size()) n = 1;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    f(c);
    i += n;
  }
}

double charWidth(char32_t c, const Font& font) {
  if (isWide(c)) return font.size;
  return font.size * (font.bold ? 0.6 : 0.55);
}

}  // namespace

double Font::lineHeight() const { return std::ceil(size * 1.2); }

double textWidth(std::string_view text, const Font& font) {
  double w = 0;
  forEachCodePoint(text, [&](char32_t c) {
    if (c != '\n' && c != '\r') w += charWidth(c, font);
  });
  return std::ceil(w);
}

Size measureText(std::string_view text, const Font& font, double maxWidth, int maxLines) {
  if (text.empty()) return {0, 0};
  int lines = 1;
  double line = 0, widest = 0;
  forEachCodePoint(text, [&](char32_t c) {
    if (c == '\r') return;
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      return;
    }
    double w = charWidth(c, font);
    // At size 10 and maxWidth 12, the "c" of "abc" would reach 16.5 and wraps. The line > 0 test
    // lets an overwide character stay on an empty line.
    if (maxWidth > 0 && line + w > maxWidth && line > 0) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    }
    line += w;
  });
  widest = std::max(widest, line);
  if (maxLines > 0) lines = std::min(lines, maxLines);
  if (maxWidth > 0) widest = std::min(widest, maxWidth);
  return {std::ceil(widest), lines * font.lineHeight()};
}

}  // namespace ui
