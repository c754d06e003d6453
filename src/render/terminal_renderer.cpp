/*
 * Emulates a text terminal with libvterm and paints its screen onto an SDL surface. TextTerminal
 * owns the VTerm and takes bytes through feed. Its TerminalScreen reads one cell at a time into a
 * TerminalCell, with the text as UTF-8 and the colours as names or hex. renderTerminal walks every
 * cell on a fixed grid of the font's "M" width by the line height. It maps names back to RGB
 * through _get_color and draws glyphs, from a GlyphCache when one is given.
 */
#include "render/terminal_renderer.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "render/sdl_util.h"
#include "render/text.h"

namespace tavrel {

namespace {

// Names of the sixteen basic palette entries, as the painter's colour table spells them.
constexpr std::array<std::string_view, 16> BASIC_NAMES{
    "black",       "red",         "green",       "brown",        "blue",          "magenta",
    "cyan",        "white",       "brightblack", "brightred",    "brightgreen",   "brightbrown",
    "brightblue",  "brightmagenta", "brightcyan", "brightwhite"};

std::string hex_rgb(int r, int g, int b) {
  char buf[8];
  // Six hex digits and the terminating nul fit the eight-byte buffer; 255, 128, 0 gives "ff8000".
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
  return buf;
}

std::string color_name(const VTermScreen* vts, VTermColor c, bool is_fg) {
  // Colours come back as "default", as one of the sixteen basic names for indexes 0 to 15, or as
  // hex. A higher index such as 196 is first converted to RGB by the screen.
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default";
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (c.indexed.idx < BASIC_NAMES.size()) return std::string(BASIC_NAMES[c.indexed.idx]);
    vterm_screen_convert_color_to_rgb(vts, &c);
  }
  return hex_rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Encodes one code point as one to four UTF-8 bytes: U+00E9 gives C3 A9. A value above U+10FFFF
// appends nothing.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Answers the emulator would send back to a host (device reports) have nowhere to go.
void discard_output(const char*, size_t, void*) {}

}  // namespace

TerminalCell TerminalScreen::cell(int y, int x) const {
  TerminalCell out;
  // A position outside the stored size gives a default cell, as does a screen that was never
  // obtained.
  if (!vts_ || y < 0 || x < 0 || y >= rows_ || x >= cols_) return out;
  VTermScreenCell c{};
  if (!vterm_screen_get_cell(vts_, VTermPos{y, x}, &c)) return out;
  // A cell can carry a base character plus combining ones; the list ends at the first zero.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out.data, c.chars[i]);
  out.fg = color_name(vts_, c.fg, true);
  out.bg = color_name(vts_, c.bg, false);
  out.bold = c.attrs.bold;
  out.underscore = c.attrs.underline != VTERM_UNDERLINE_OFF;
  out.strikethrough = c.attrs.strike;
  out.reverse = c.attrs.reverse;
  return out;
}

void TerminalScreen::reset() {
  if (vts_) vterm_screen_reset(vts_, 1);
}

TextTerminal::TextTerminal(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // libvterm takes rows before columns, the reverse of this constructor's order.
  vt_ = vterm_new(rows, cols);
  if (!vt_) throw std::runtime_error("cannot create the text terminal");
  vterm_set_utf8(vt_, 1);
  // Set before any input, so replies to queries in the very first feed are dropped too.
  vterm_output_set_callback(vt_, discard_output, nullptr);
  screen.vts_ = vterm_obtain_screen(vt_);
  screen.rows_ = rows;
  screen.cols_ = cols;
  // The hard reset puts the screen in its starting state before the first feed.
  screen.reset();
}

TextTerminal::~TextTerminal() {
  if (vt_) vterm_free(vt_);
}

void TextTerminal::feed(std::string_view data) {
  if (!data.empty()) vterm_input_write(vt_, data.data(), data.size());
}

void TextTerminal::resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // The stored size follows the emulator's, so the bounds checks in cell() match the new grid.
  vterm_set_size(vt_, rows, cols);
  screen.rows_ = rows;
  screen.cols_ = cols;
}

std::optional<Rgb> _get_color(std::string_view name, bool is_fg) {
  for (const auto& c : COLOR_MAP)
    if (c.name == name) return c.rgb;
  // An unknown foreground name draws white. An unknown background gives nothing, and the cell's
  // ground is then left unpainted.
  if (is_fg) return Rgb{255, 255, 255};
  return std::nullopt;
}

SDL_Surface* GlyphCache::get(TTF_Font* font, const std::string& text, const Rgb& color) {
  // The whole cache is emptied when the font changes or when it holds MAX_GLYPHS entries, so a
  // returned pointer lasts only until the next such call.
  if (font != font_ || glyphs_.size() >= MAX_GLYPHS) {
    glyphs_.clear();
    font_ = font;
  }
  auto key = std::make_tuple(text, color[0], color[1], color[2]);
  auto it = glyphs_.find(key);
  // Entries are keyed by text and colour; a null render is stored too and comes back as null.
  if (it == glyphs_.end()) it = glyphs_.emplace(key, render_text(font, text, color)).first;
  return it->second.get();
}

void renderTerminal(SDL_Surface* surface, const TextTerminal& terminal, TTF_Font* font, int x0, int y0,
                    std::optional<int> line_height, GlyphCache* glyphs) {
  if (!surface || !font) return;
  const int lh = line_height.value_or(font_height(font));
  // Cells sit on a fixed grid whose column width is the advance of "M".
  const int char_width = text_size(font, "M").first;
  const TerminalScreen& screen = terminal.screen;
  for (int y = 0; y < screen.lines(); ++y) {
    for (int x = 0; x < screen.columns(); ++x) {
      TerminalCell cell = screen.cell(y, x);
      std::string ch = cell.data.empty() ? " " : cell.data;
      std::optional<Rgb> fg = _get_color(cell.fg, true);
      std::optional<Rgb> bg = _get_color(cell.bg, false);
      const int px = x0 + x * char_width;
      const int py = y0 + y * lh;
      // Reverse swaps the colours. With no background the text goes black, and the background
      // becomes the old foreground, which _get_color always supplies.
      if (cell.reverse) {
        std::optional<Rgb> old_fg = fg;
        fg = bg.value_or(Rgb{0, 0, 0});
        bg = old_fg;
      }
      if (bg) fill_rect(surface, SDL_Rect{px, py, char_width, lh}, rgba(*bg));
      // A blank renders as nothing but transparent pixels.
      if (ch != " ") {
        SurfacePtr owned;
        SDL_Surface* glyph = nullptr;
        if (glyphs) {
          // *fg is always set, because _get_color never answers nothing for a foreground and
          // reverse gives black when the ground had none.
          glyph = glyphs->get(font, ch, *fg);
        } else {
          owned = render_text(font, ch, *fg);
          glyph = owned.get();
        }
        if (glyph) {
          blit_at(glyph, surface, px, py);
          // Bold is imitated by drawing the same glyph again one pixel to the right.
          if (cell.bold) blit_at(glyph, surface, px + 1, py);
        }
      }
      // Lines run from px to px + char_width, both ends included.
      if (cell.underscore) fill_rect(surface, SDL_Rect{px, py + lh - 2, char_width + 1, 1}, rgba(*fg));
      if (cell.strikethrough) fill_rect(surface, SDL_Rect{px, py + lh / 2, char_width + 1, 1}, rgba(*fg));
    }
  }
}

}  // namespace tavrel
