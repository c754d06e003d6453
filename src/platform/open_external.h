#pragma once
// Opening a web address or a folder with the desktop's handler (xdg-open). The program is
// started with an argument vector, never through a shell, and is not waited for.

#include <string>
#include <vector>

namespace tavrel {

// True for an address that may be handed to the browser: "http://" or "https://" (letters
// in any case) followed by at least one character, with no control characters or blanks.
bool is_openable_url(const std::string& url);

// Opens url in the browser when is_openable_url; false when refused or xdg-open could not
// be started.
bool open_url_external(const std::string& url);

// Opens an existing directory in the file manager; false when it is no directory or
// xdg-open could not be started.
bool open_folder_external(const std::string& dir);

// Starts argv[0] (looked up on PATH) with argv, detached, standard streams on /dev/null;
// false when it could not be started. The child is reaped so that no zombie remains.
bool spawn_detached(const std::vector<std::string>& argv);

}  // namespace tavrel
