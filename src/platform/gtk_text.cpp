/*
 * Lower-cases text with GLib's Unicode rules when it has non-ASCII bytes and is valid UTF-8;
 * otherwise only A to Z are shifted.
 */
#include "platform/gtk_text.h"

#include <glib.h>

#include <memory>

namespace tavrel {

std::string fold_case(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) ascii = false;
  // Pure ASCII skips GLib, and a null result from g_utf8_strdown falls through to the ASCII loop.
  if (!ascii && g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    std::unique_ptr<gchar, decltype(&g_free)> low(
        g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size())), &g_free);
    if (low) return std::string(low.get());
  }
  std::string out(utf8);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tavrel
