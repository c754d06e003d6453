/*
 * Reads width and height from image headers without decoding them. sniff_image_size picks a parser
 * by the leading signature and consults the extension only for TGA. Each parser reads fixed
 * offsets or walks the blocks that may come before the size. Reads are checked with has first, and
 * a cut-short header gives nothing.
 */
#include "skins/image_size.h"

#include <algorithm>
#include <cstring>

namespace tavrel::skins {

namespace {

using Span = std::span<const std::uint8_t>;

// off is checked first and then n <= size - off, so off + n cannot overflow.
bool has(Span d, std::size_t off, std::size_t n) { return off <= d.size() && n <= d.size() - off; }
std::uint32_t be16(Span d, std::size_t o) { return (std::uint32_t{d[o]} << 8) | d[o + 1]; }
std::uint32_t le16(Span d, std::size_t o) { return (std::uint32_t{d[o + 1]} << 8) | d[o]; }
std::uint32_t be32(Span d, std::size_t o) { return (be16(d, o) << 16) | be16(d, o + 2); }
std::uint32_t le32(Span d, std::size_t o) { return (le16(d, o + 2) << 16) | le16(d, o); }
std::uint32_t le24(Span d, std::size_t o) { return (std::uint32_t{d[o + 2]} << 16) | le16(d, o); }
bool starts(Span d, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return has(d, 0, n) && std::memcmp(d.data(), magic, n) == 0;
}

// PNG: signature, then the IHDR chunk with width and height, big-endian.
std::optional<ImageSize> png(Span d) {
  if (!has(d, 16, 8)) return std::nullopt;
  // Width and height sit at bytes 16 and 20, after the 8-byte signature and the first chunk's
  // length and type.
  return ImageSize{be32(d, 16), be32(d, 20)};
}

// GIF: the logical screen, then every image descriptor before the first image data;
// the decoder allocates by the descriptor, so the larger of the two counts.
std::optional<ImageSize> gif(Span d) {
  if (!has(d, 6, 7)) return std::nullopt;
  ImageSize s{le16(d, 6), le16(d, 8)};
  std::size_t o = 13;
  // With the flag bit set, a colour table of 3 * 2^(n+1) bytes follows; n = 7 skips 768 bytes.
  if (d[10] & 0x80) o += 3u * (2u << (d[10] & 7));
  while (has(d, o, 1)) {
    const std::uint8_t tag = d[o];
    if (tag == 0x2C) {
      if (!has(d, o, 9)) break;
      s.width = std::max<std::int64_t>(s.width, le16(d, o + 5));
      s.height = std::max<std::int64_t>(s.height, le16(d, o + 7));
      break;
    }
    if (tag != 0x21 || !has(d, o, 2)) break;
    // Steps past the two leading bytes, then over the length-prefixed sub-blocks up to the zero
    // byte.
    o += 2;
    while (has(d, o, 1) && d[o] != 0) o += 1u + d[o];
    o += 1;
  }
  return s;
}

// BMP: OS/2 headers hold 16-bit sizes, the others signed 32-bit ones (a negative
// height means top-down rows).
std::optional<ImageSize> bmp(Span d) {
  if (!has(d, 14, 12)) return std::nullopt;
  // A 12-byte header holds 16-bit sizes. Other headers hold signed 32-bit sizes, which are widened
  // to int64 so that abs of INT32_MIN does not overflow.
  if (le32(d, 14) == 12) return ImageSize{le16(d, 18), le16(d, 20)};
  const auto w = static_cast<std::int32_t>(le32(d, 18));
  const auto h = static_cast<std::int32_t>(le32(d, 22));
  return ImageSize{std::abs(static_cast<std::int64_t>(w)), std::abs(static_cast<std::int64_t>(h))};
}

// JPEG: walk the marker segments up to the first start-of-frame.
std::optional<ImageSize> jpeg(Span d) {
  std::size_t o = 2;
  while (has(d, o, 4)) {
    if (d[o] != 0xFF) return std::nullopt;
    const std::uint8_t m = d[o + 1];
    // Repeated 0xFF bytes are stepped over one at a time, and the markers listed next carry no
    // length.
    if (m == 0xFF) {
      ++o;
      continue;
    }
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      o += 2;
      continue;
    }
    // If scan data or the end comes before any frame header, the result is nothing.
    if (m == 0xDA || m == 0xD9) return std::nullopt;
    const bool sof = (m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (!has(d, o, 9)) return std::nullopt;
      return ImageSize{be16(d, o + 7), be16(d, o + 5)};
    }
    // Any other segment is skipped: the two marker bytes plus its length. The frame header above
    // stores height before width.
    o += 2 + be16(d, o + 2);
  }
  return std::nullopt;
}

std::optional<ImageSize> webp(Span d) {
  if (!has(d, 12, 18)) return std::nullopt;
  if (std::memcmp(d.data() + 12, "VP8 ", 4) == 0 && has(d, 26, 4)) {
    return ImageSize{le16(d, 26) & 0x3FFF, le16(d, 28) & 0x3FFF};
  }
  if (std::memcmp(d.data() + 12, "VP8L", 4) == 0 && has(d, 21, 4)) {
    const std::uint32_t bits = le32(d, 21);
    // Two 14-bit fields are stored minus one, so a stored 639 gives 640.
    return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (std::memcmp(d.data() + 12, "VP8X", 4) == 0 && has(d, 24, 6)) {
    // The 24-bit fields are stored minus one and widened before the +1.
    return ImageSize{std::int64_t{le24(d, 24)} + 1, std::int64_t{le24(d, 27)} + 1};
  }
  return std::nullopt;
}

// PNM: "P1".."P6", then width and height as decimal texts, with '#' comments.
std::optional<ImageSize> pnm(Span d) {
  std::size_t o = 2;
  std::int64_t v[2] = {0, 0};
  for (auto& out : v) {
    for (;;) {
      while (has(d, o, 1) && (d[o] == ' ' || d[o] == '\t' || d[o] == '\r' || d[o] == '\n')) ++o;
      if (has(d, o, 1) && d[o] == '#') {
        while (has(d, o, 1) && d[o] != '\n') ++o;
        continue;
      }
      break;
    }
    if (!has(d, o, 1) || d[o] < '0' || d[o] > '9') return std::nullopt;
    while (has(d, o, 1) && d[o] >= '0' && d[o] <= '9') {
      // Clamped at 2^40 so that a long digit run cannot overflow.
      out = std::min<std::int64_t>(out * 10 + (d[o] - '0'), std::int64_t{1} << 40);
      ++o;
    }
  }
  return ImageSize{v[0], v[1]};
}

}  // namespace

std::optional<ImageSize> sniff_image_size(std::span<const std::uint8_t> d, std::string_view ext) {
  if (starts(d, "\x89PNG\r\n\x1a\n")) return png(d);
  if (starts(d, "GIF87a") || starts(d, "GIF89a")) return gif(d);
  if (starts(d, "BM")) return bmp(d);
  if (has(d, 0, 3) && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return jpeg(d);
  if (starts(d, "RIFF") && has(d, 8, 4) && std::memcmp(d.data() + 8, "WEBP", 4) == 0) return webp(d);
  if (starts(d, "qoif") && has(d, 4, 8)) return ImageSize{be32(d, 4), be32(d, 8)};
  if (has(d, 0, 2) && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return pnm(d);
  if (has(d, 0, 12) && d[0] == 0x0A && d[2] == 0x01) {
    const auto x0 = le16(d, 4), y0 = le16(d, 6), x1 = le16(d, 8), y1 = le16(d, 10);
    // Corner coordinates are inclusive, so x0 = 0 and x1 = 639 give width 640.
    return ImageSize{std::int64_t{x1} - x0 + 1, std::int64_t{y1} - y0 + 1};
  }
  // TGA has no signature and is known only by the extension; width and height are at bytes 12 and
  // 14.
  if (ext == "tga" && has(d, 0, 18)) return ImageSize{le16(d, 12), le16(d, 14)};
  return std::nullopt;
}

}  // namespace tavrel::skins
