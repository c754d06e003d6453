#pragma once
// The program directory: the folder of the running executable. It holds the read-only
// resources (font, icon, images) and the files the program writes (settings.json,
// skins, firmware), so that the program is portable: copy the folder, keep the state.

#include <string>

namespace tavrel {

// Absolute path of the folder that holds the executable, without a trailing '/'.
std::string app_base_dir();

// app_base_dir() joined with rel ("images/icon.png"); the file need not exist.
std::string resource_path(const std::string& rel);

}  // namespace tavrel
