#pragma once
// Test helpers for the skins: temporary folders, tiny PNG images made with SDL, skin
// files written from XML text, and capture of the module's warning lines.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_image.h>

#include "skins/catalog.h"
#include "skins/skin.h"
#include "skins/skin_values.h"
#include "temp_dir.h"

namespace tavrel::test {

namespace fs = std::filesystem;

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Color4 {
  Uint8 r = 0, g = 0, b = 0, a = 255;
};

// A PNG of one colour, with an alpha channel unless `alpha` is false.
inline void write_png(const fs::path& p, int w, int h, Color4 c, bool alpha = true) {
  fs::create_directories(p.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, alpha ? 32 : 24,
                                                  alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, alpha ? SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a) : SDL_MapRGB(s->format, c.r, c.g, c.b));
  ASSERT_EQ(IMG_SavePNG(s, p.string().c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
}

// A PNG whose pixels are given one by one (RGBA, row by row).
inline void write_png_pixels(const fs::path& p, int w, int h, const std::vector<Color4>& px) {
  fs::create_directories(p.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color4 c = px[static_cast<std::size_t>(y * w + x)];
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
      row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
    }
  }
  ASSERT_EQ(IMG_SavePNG(s, p.string().c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
}

// A PNG signature and header that claim the given size, with no image data: enough
// for a size check, never decodable.
inline std::vector<std::uint8_t> png_header_only(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  for (std::uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);
  return b;
}

// Turns the module's debug lines on for the test's life and collects them.
class WarningCapture {
 public:
  WarningCapture() {
    skins::_debug = true;
    testing::internal::CaptureStdout();
  }
  ~WarningCapture() {
    if (!done_) testing::internal::GetCapturedStdout();
    skins::_debug = false;
  }
  // The captured lines; ends the capture.
  std::vector<std::string> lines() {
    if (!done_) {
      text_ = testing::internal::GetCapturedStdout();
      done_ = true;
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text_.size()) {
      std::size_t nl = text_.find('\n', start);
      if (nl == std::string::npos) nl = text_.size();
      out.push_back(text_.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  }
  // Whether one captured line begins with prefix.
  bool has(const std::string& prefix) {
    for (const auto& l : lines()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

 private:
  bool done_ = false;
  std::string text_;
};

inline std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Reads one pixel of a surface as RGBA.
inline Color4 pixel_at(SDL_Surface* s, int x, int y) {
  Uint32 v = 0;
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  std::memcpy(&v, p, s->format->BytesPerPixel);
  Color4 c;
  SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

inline bool same_rgb(Color4 a, Color4 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Bit list of bytes, most significant bit first.
inline CtrlBits bits_of(const std::vector<std::uint8_t>& bytes) {
  CtrlBits out;
  for (std::uint8_t b : bytes) {
    for (int i = 7; i >= 0; --i) out.push_back((b >> i) & 1 ? '1' : '\0');
  }
  return out;
}

}  // namespace tavrel::test
