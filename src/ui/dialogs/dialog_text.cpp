/*
 * Measures and trims UTF-8 text. utf8_length counts lead bytes, and ellipsize_text uses
 * utf8_drop_last to remove one code point at a time until the text plus "..." fits.
 */
#include "ui/dialogs/dialog_text.h"

#include "render/text.h"

namespace tavrel {

TextWidthFn font_text_width(TTF_Font* font) {
  // The lambda holds the raw font pointer, so the font must stay open while the function is used.
  return [font](const std::string& s) { return text_size(font, s).first; };
}

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += !is_continuation(c);
  return n;
}

std::string utf8_drop_last(const std::string& text) {
  if (text.empty()) return text;
  std::size_t end = text.size() - 1;
  // At most three continuation bytes belong to one code point.
  for (int i = 0; i < 3 && end > 0 && is_continuation(static_cast<unsigned char>(text[end])); ++i) --end;
  // Cutting at the lead byte drops the whole code point: for "aé" (61 C3 A9), end steps from 2 to
  // 1 and "a" remains.
  return text.substr(0, end);
}

std::string ellipsize_text(const TextWidthFn& width, const std::string& text, int max_w) {
  if (max_w <= 0) return "";
  if (width(text) <= max_w) return text;
  std::string cut = utf8_drop_last(text);
  while (!cut.empty() && width(cut + "...") > max_w) cut = utf8_drop_last(cut);
  // When not even one code point fits beside "...", the result is empty.
  return cut.empty() ? "" : cut + "...";
}

}  // namespace tavrel
