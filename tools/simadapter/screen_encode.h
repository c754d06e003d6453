#pragma once
// The simulated adapter's screen side: encoders for every screen form that the adapter
// streams, the stream payloads that carry them, and a small menu screen to stream.
//
// The encoders are written from the wire layouts alone (they share no code with the
// program's decoders), so a round trip through both is a real check of each.
//
// Frames use the SSD1306 page layout: byte page * w + column, bit k the pixel row
// page * 8 + k. The fixed-layout forms (everything but the full frame, run-length frame
// and page delta) cover 128 by 64 pixels, frame bytes 0 to 1023; a frame byte that a
// shorter frame lacks reads as 0.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/types.h"

namespace tavrel::sim {

using ByteView = std::span<const std::uint8_t>;

// The screen forms, in the order in which the program tests their tags.
enum class ScreenForm {
  Pixels,        // "ScreenPixels:" full frame
  Rle,           // "ScreenRLE:"
  PageDelta,     // "ScreenPD:"
  QuarterDelta,  // "ScreenQD:"
  D8,
  D8I,
  D16,
  D16I,
  D4,
  D4I,
  D8x4,
  D8x4I,
  D16x4,
  D16x4I,
  Row,
  RowI,
};

inline constexpr std::array<ScreenForm, 16> ALL_SCREEN_FORMS{
    ScreenForm::Pixels, ScreenForm::Rle,   ScreenForm::PageDelta, ScreenForm::QuarterDelta,
    ScreenForm::D8,     ScreenForm::D8I,   ScreenForm::D16,       ScreenForm::D16I,
    ScreenForm::D4,     ScreenForm::D4I,   ScreenForm::D8x4,      ScreenForm::D8x4I,
    ScreenForm::D16x4,  ScreenForm::D16x4I, ScreenForm::Row,      ScreenForm::RowI};

constexpr int FRAME_W = 128;
constexpr int FRAME_H = 64;
constexpr std::size_t FRAME_BYTES = 1024;

// The stream tag of a form, colon included ("ScreenD8x4I:").
std::string_view screen_tag(ScreenForm form);
// The tag without its colon ("ScreenD8x4I"), as the program names the form.
std::string_view screen_form_name(ScreenForm form);
// Whether the form patches the previous frame (all but the full and run-length frames).
bool is_delta(ScreenForm form);
// Whether the form carries an invert mask.
bool has_invert_mask(ScreenForm form);

// ---- Encoders: the data behind the tag ----

// Run-length packets: repeats of 2 to 128 equal bytes, literals of up to 128 bytes.
Bytes encode_rle(ByteView frame);
// Page delta for a w-wide screen of h rows: one mask byte, then each changed page's w
// bytes. Nothing when a page beyond the eighth differs (the mask cannot say so) or the
// frames are too short for the geometry.
std::optional<Bytes> encode_page_delta(ByteView prev, ByteView next, int w, int h);
Bytes encode_quarter_delta(ByteView prev, ByteView next);
// Square tiles of `tile` (8 or 16) pixels.
Bytes encode_square_delta(ByteView prev, ByteView next, int tile, bool with_invert);
// Four-row tiles `tw` (4, 8 or 16) columns wide; each tile column sends the whole column
// byte of `next`.
Bytes encode_four_row_delta(ByteView prev, ByteView next, int tw, bool with_invert);
Bytes encode_row_delta(ByteView prev, ByteView next, bool with_invert);

// The data of any form: `next` itself for a full frame; `prev` is only read by deltas.
// Nothing when the form cannot express the change (see encode_page_delta).
std::optional<Bytes> encode_screen_data(ScreenForm form, ByteView prev, ByteView next, int w = FRAME_W,
                                        int h = FRAME_H);
// A whole stream payload: the form's tag followed by its data.
std::optional<Bytes> screen_payload(ScreenForm form, ByteView prev, ByteView next, int w = FRAME_W,
                                    int h = FRAME_H);
// Any tagged payload, e.g. tagged_payload("cGC:", eight report bytes).
Bytes tagged_payload(std::string_view tag, ByteView data);

// ---- A screen to stream ----

// A 128 by 64 frame with every pixel dark.
Bytes blank_frame();
void set_pixel(Bytes& frame, int x, int y, bool lit);
void fill_rect(Bytes& frame, int x, int y, int w, int h, bool lit);
// Text in a 5 by 7 font, 6 pixels per character, (x, y) its top left; letters are shown
// in upper case and characters without a glyph as '?'.
void draw_text(Bytes& frame, int x, int y, std::string_view text, bool lit = true);

// The adapter's menu as it looks with the cursor on entry `cursor` (taken modulo the
// number of entries): a title, four visible entries with the cursor's row drawn
// inverted, the list scrolled to keep the cursor in view, and a scroll bar.
Bytes menu_frame(int cursor);
const std::vector<std::string>& menu_entries();
// `count` frames of the cursor stepping down the menu, wrapping to the top.
std::vector<Bytes> menu_cursor_frames(int count);

}  // namespace tavrel::sim
