#pragma once
// Reads the pixel size from the header of common image files (PNG, GIF, BMP, JPEG,
// WebP, QOI, TGA, PCX, PNM) so that an image too large to be sane is refused before
// its decoder allocates memory for it. Pure; looks only at the bytes given.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrel::skins {

struct ImageSize {
  std::int64_t width = 0, height = 0;
};

// ext: lower-case file extension, needed only for formats without a signature (TGA).
// Nothing when the format is not recognised or the header is cut short.
std::optional<ImageSize> sniff_image_size(std::span<const std::uint8_t> data, std::string_view ext);

}  // namespace tavrel::skins
