#pragma once
// SDL2_ttf is not thread-safe: opening, closing and rendering fonts from the logic
// thread (skin loading) and the render thread (labels, dialogs) must never overlap.
// Every user of SDL2_ttf in the program holds this one lock around those calls.

#include <mutex>

namespace tavrel {

std::mutex& font_mutex();

// Initialises SDL2_ttf once; the entry point calls it before any thread starts, and
// code that may run earlier (tests, the skin loader) calls it too. Returns false when
// the library cannot start. Takes the font lock itself.
bool ensure_ttf_init();

}  // namespace tavrel
