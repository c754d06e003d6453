#pragma once
// The text terminal of legacy streaming mode: an 80 by 24 character screen (libvterm)
// that the adapter's plain text, with its control characters and colour escapes, is
// fed into, and the painter that draws its cells onto a surface.

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/types.h"
#include "skins/sdl_handles.h"

struct VTerm;
struct VTermScreen;

namespace tavrel {

// What the painter reads of one cell. Colour names are "default", the basic names of
// COLOR_MAP, or a hexadecimal "rrggbb" text for 256-colour and direct-colour cells.
struct TerminalCell {
  std::string data;  // the character as UTF-8; empty for a cell that holds nothing
  std::string fg = "default";
  std::string bg = "default";
  bool bold = false;
  bool underscore = false;
  bool strikethrough = false;
  bool reverse = false;
};

// The emulator's screen of character cells.
class TerminalScreen {
 public:
  int lines() const { return rows_; }
  int columns() const { return cols_; }
  // The cell at line y, column x; a blank default cell outside the screen.
  TerminalCell cell(int y, int x) const;
  // All cells blank with the default colours and no attributes, cursor at the top left.
  void reset();

 private:
  friend class TextTerminal;
  VTermScreen* vts_ = nullptr;
  int rows_ = 0, cols_ = 0;
};

class TextTerminal {
 public:
  explicit TextTerminal(int cols = 80, int rows = 24);
  ~TextTerminal();
  TextTerminal(const TextTerminal&) = delete;
  TextTerminal& operator=(const TextTerminal&) = delete;

  // Passes text (UTF-8, may hold escape sequences) to the emulator.
  void feed(std::string_view data);
  void resize(int cols, int rows);
  void reset() { screen.reset(); }

  TerminalScreen screen;

 private:
  VTerm* vt_ = nullptr;
};

// Colour name to RGB, in the order of the basic palette (normal, then bright).
struct NamedColor {
  std::string_view name;
  Rgb rgb;
};
inline constexpr std::array<NamedColor, 18> COLOR_MAP{{
    {"black", {0, 0, 0}},
    {"red", {205, 49, 49}},
    {"green", {13, 188, 121}},
    {"yellow", {229, 229, 16}},
    {"brown", {229, 229, 16}},
    {"blue", {36, 114, 200}},
    {"magenta", {188, 63, 188}},
    {"cyan", {17, 168, 205}},
    {"white", {229, 229, 229}},
    {"brightblack", {102, 102, 102}},
    {"brightred", {241, 76, 76}},
    {"brightgreen", {35, 209, 139}},
    {"brightyellow", {245, 245, 67}},
    {"brightbrown", {245, 245, 67}},
    {"brightblue", {59, 142, 234}},
    {"brightmagenta", {214, 112, 214}},
    {"brightcyan", {41, 184, 219}},
    {"brightwhite", {255, 255, 255}},
}};

// A colour name as RGB; "default" and unknown names give white for a foreground and
// nothing (no background) otherwise.
std::optional<Rgb> _get_color(std::string_view name, bool is_fg = true);
inline std::optional<Rgb> _get_color(const Rgb& rgb, bool /*is_fg*/ = true) { return rgb; }

// Rendered glyphs of one font, kept between frames: the view paints every cell in
// every frame, and most cells repeat the same few characters and colours.
class GlyphCache {
 public:
  // The glyph of `text` in `color`, rendered once; null for text that renders empty.
  SDL_Surface* get(TTF_Font* font, const std::string& text, const Rgb& color);
  void clear() { glyphs_.clear(); font_ = nullptr; }

 private:
  static constexpr std::size_t MAX_GLYPHS = 4096;
  TTF_Font* font_ = nullptr;
  std::map<std::tuple<std::string, int, int, int>, SurfacePtr> glyphs_;
};

// The terminal view's font beside the executable: a monospaced face of the family of
// "font.ttf", whose glyphs fill the cells that renderTerminal lays out.
inline constexpr const char* TERMINAL_FONT_FILE = "font_mono.ttf";

// Paints every cell of the terminal's screen onto surface with font, the top-left cell
// at (x0, y0). A cell is the width of "M" by line_height (the font's height by default).
void renderTerminal(SDL_Surface* surface, const TextTerminal& terminal, TTF_Font* font, int x0 = 0,
                    int y0 = 0, std::optional<int> line_height = std::nullopt,
                    GlyphCache* glyphs = nullptr);

}  // namespace tavrel
