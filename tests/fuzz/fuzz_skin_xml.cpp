// Feeds arbitrary bytes to the skin reader as a "skin.xml", then drives and draws
// whatever loaded. A skin file is untrusted: nothing in it may crash the reader.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include "skins/skin.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace tavrel;

namespace {

void write_png(const fs::path& p, int w, int h, Uint32 rgba) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA8888);
  if (s == nullptr) return;
  SDL_FillRect(s, nullptr, rgba);
  IMG_SavePNG(s, p.string().c_str());
  SDL_FreeSurface(s);
}

// One folder per process with the images that the corpus files name, removed at exit.
const fs::path& work_dir() {
  static const test::TempDir dir("tavrel-fuzz-skin-");
  static const bool ready = [] {
    const fs::path& d = dir.path();
    fs::create_directories(d / "img");
    write_png(d / "bg.png", 64, 32, 0x202020FF);
    write_png(d / "img" / "Btn.png", 6, 6, 0xFF000080);
    std::ofstream(d / "text.png") << "not an image";
    return true;
  }();
  (void)ready;
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  const fs::path xml = dir / "skin.xml";
  {
    std::ofstream out(xml, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Skin first(xml.string(), dir.string());
  if (!first.success) return 0;
  for (const auto& type : first.supported_types) {
    Skin s(xml.string(), dir.string(), type);
    if (!s.success) continue;
    const std::size_t bits = ctrl_report_bits(s.type);
    CtrlBits packet(bits, '\0');
    for (std::size_t i = 0; i < bits; ++i) {
      if (size > 0 && (data[i % size] >> (i % 8)) & 1) packet[i] = '1';
    }
    s.parsePacket(packet);
    for (const Background& bg : s.backgrounds) {
      if (bg.width > 2048 || bg.height > 2048) continue;
      SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, SDL_PIXELFORMAT_ARGB8888);
      if (target == nullptr) continue;
      s.render(target, bg, {.n64_dz_en = true, .gc_dz_en = true, .gc_c_dz_en = true});
      SDL_FreeSurface(target);
    }
    s.parse_binary(neutral_report(s.type), s.type);
    s.resetCounters();
  }
  return 0;
}
