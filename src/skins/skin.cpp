// Reading a skin file into a Skin record: the controller type list, the construction
// guard for elements, and the reader itself.

#include "skins/skin.h"

#include <algorithm>
#include <array>
#include <set>

#include <pugixml.hpp>

#include "platform/case_path.h"
#include "skins/catalog.h"

namespace tavrel {

using namespace skins;

namespace {

// Skin files are hand-written descriptions; anything bigger is not one.
constexpr std::uintmax_t MAX_SKIN_XML_BYTES = std::uintmax_t{16} << 20;

struct TypeAlias {
  std::string_view word;
  std::string_view type;
};
constexpr std::array<TypeAlias, 10> _TYPE_ALIASES = {{
    {"nes",                  "nes"},
    {"snes",                 "snes"},
    {"n64",                  "n64"},
    {"gamecube",             "gamecube"},
    {"gc",                   "gamecube"},
    {"wii",                  "classiccontroller"},
    {"classiccontroller",    "classiccontroller"},
    {"wiiclassic",           "classiccontroller"},
    {"wiiclassiccontroller", "classiccontroller"},
    {"wiicontroller",        "classiccontroller"},
}};

std::optional<std::string_view> alias_type(std::string_view word) {
  for (const auto& a : _TYPE_ALIASES) {
    if (a.word == word) return a.type;
  }
  return std::nullopt;
}

std::vector<std::string> split_runs(std::string_view text, std::string_view seps) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= text.size()) {
    const std::size_t j = text.find_first_of(seps, i);
    out.emplace_back(text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = text.find_first_not_of(seps, j);
    if (i == std::string_view::npos) {
      out.emplace_back();
      break;
    }
  }
  return out;
}

// pugixml reads leniently, and a skin file must be well-formed XML: the faults that
// pugixml lets through are refused here. Gives the fault, or nothing.
std::optional<std::string> not_well_formed(pugi::xml_document& doc) {
  int roots = 0;
  for (const pugi::xml_node& n : doc.children()) {
    if (n.type() == pugi::node_element) ++roots;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return "text outside the root element";
  }
  if (roots == 0) return "no root element";
  if (roots > 1) return "more than one root element";
  // The walk is iterative, so a deeply nested file cannot exhaust the stack.
  struct DuplicateAttributes : pugi::xml_tree_walker {
    std::string name;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() != pugi::node_element || node.first_attribute() == node.last_attribute()) return true;
      std::set<std::string_view> seen;
      for (const pugi::xml_attribute& a : node.attributes()) {
        if (!seen.insert(a.name()).second) {
          name = a.name();
          return false;
        }
      }
      return true;
    }
  } duplicates;
  if (!doc.traverse(duplicates)) return "duplicate attribute '" + duplicates.name + "'";
  return std::nullopt;
}

Attrs attributes_of(const pugi::xml_node& node) {
  Attrs a;
  for (const pugi::xml_attribute& at : node.attributes()) a.emplace(at.name(), at.value());
  return a;
}

// Builds one element record; any error in its construction becomes a warning and
// the element is left out.
template <typename T, typename... Args>
std::optional<T> _make(std::string_view kind, Args&&... args) {
  try {
    std::optional<T> r;
    r.emplace(std::forward<Args>(args)...);
    return r;
  } catch (const std::exception& e) {
    _dbg("Warning - Error constructing " + std::string(kind) + ": " + e.what());
  }
  return std::nullopt;
}

template <typename T>
void read_kind(const pugi::xml_node& root, const char* element, std::string_view kind, const std::string& dir,
               std::vector<T>& out) {
  for (const pugi::xml_node& child : root.children(element)) {
    if (child.type() != pugi::node_element) continue;
    std::optional<T> r;
    if constexpr (std::is_same_v<T, Counter>) r = _make<T>(kind, attributes_of(child));
    else r = _make<T>(kind, dir, attributes_of(child));
    if (!r || !r->success) continue;
    // Constructing it has loaded and checked the image (or font); drawing loads it again.
    r->release();
    out.push_back(std::move(*r));
  }
}

// rel_dir keys the skin's settings and is split at its first colon in combo keys, so
// a colon in a folder name is written as "%3A".
std::string settings_safe_rel_dir(std::string rel) {
  std::replace(rel.begin(), rel.end(), '\\', '/');
  std::string out;
  for (char c : rel) {
    if (c == ':') out += "%3A";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

std::string _norm_type_token(std::optional<std::string_view> text) {
  if (!text) return {};
  std::string out;
  for (char c : *text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

std::vector<std::string> parse_skin_types(std::optional<std::string_view> raw_type) {
  const std::string_view raw = raw_type.value_or(std::string_view{});
  std::vector<std::string> types;
  for (const auto& piece : split_runs(raw, ";,")) {
    const auto t = alias_type(_norm_type_token(piece));
    if (t && std::find(types.begin(), types.end(), *t) == types.end()) types.emplace_back(*t);
  }
  if (!types.empty()) return types;
  if (const auto t = alias_type(_norm_type_token(raw))) return {std::string(*t)};
  return {};
}

std::string canonical_skin_type(std::optional<std::string_view> raw_type) {
  const std::string_view raw = raw_type.value_or(std::string_view{});
  for (const auto& piece : split_runs(raw, ";,|/")) {
    if (const auto t = alias_type(_norm_type_token(piece))) return std::string(*t);
  }
  if (const auto t = alias_type(_norm_type_token(raw))) return std::string(*t);
  return {};
}

Skin::Skin(const std::string& xml_path_, const std::string& base_dir, const std::string& force_type)
    : xml_path(xml_path_) {
  try {
    _read(base_dir, force_type);
  } catch (const std::exception& e) {
    // Only resource exhaustion gets here; the record stays not loaded.
    success = false;
    _dbg("Warning - Cannot load skin " + xml_path + ": " + e.what());
  }
}

void Skin::_read(const std::string& base_dir, const std::string& force_type) {
  pugi::xml_document doc;
  const auto data = case_path::read_file(xml_path, MAX_SKIN_XML_BYTES);
  if (!data) {
    _dbg("Warning - Cannot parse XML " + xml_path + ": cannot read the file");
    return;
  }
  // As a fragment, so that text outside the root stays in the tree to be refused.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(data->data(), data->size(), pugi::parse_default | pugi::parse_fragment);
  if (!parsed) {
    _dbg("Warning - Cannot parse XML " + xml_path + ": " + parsed.description() + " at offset " +
         std::to_string(parsed.offset));
    return;
  }
  if (const auto fault = not_well_formed(doc)) {
    _dbg("Warning - Cannot parse XML " + xml_path + ": " + *fault);
    return;
  }
  dir = case_path::absolute(case_path::parent(xml_path));
  rel_dir = settings_safe_rel_dir(case_path::relative(base_dir, dir));

  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "skin") return;
  const pugi::xml_attribute name_attr = root.attribute("name");
  const pugi::xml_attribute type_attr = root.attribute("type");
  if (!name_attr || !type_attr) return;
  const std::vector<std::string> types = parse_skin_types(std::string_view(type_attr.value()));
  if (types.empty()) return;
  const std::string selected = force_type.empty() ? types.front() : force_type;
  if (std::find(types.begin(), types.end(), selected) == types.end()) return;

  name = name_attr.value();
  type = selected;
  supported_types = types;
  author = root.attribute("author").value();

  std::vector<std::string> kept_names;
  for (const pugi::xml_node& child : root.children("background")) {
    if (child.type() != pugi::node_element) continue;
    if (!child.attribute("name") || !child.attribute("image")) continue;
    const std::string bg_name = child.attribute("name").value();
    if (std::find(kept_names.begin(), kept_names.end(), bg_name) != kept_names.end()) {
      _dbg("Warning - Duplicate background name ignored: " + bg_name + " (" + rel_dir + ")");
      continue;
    }
    auto bg = _make<Background>("Background", dir, attributes_of(child));
    if (bg && bg->success) {
      bg->release();
      bg->identity = bg_name;
      backgrounds.push_back(std::move(*bg));
      kept_names.push_back(bg_name);
    }
  }

  read_kind(root, "detail", "Detail", dir, details);
  read_kind(root, "button", "Button", dir, buttons);
  read_kind(root, "rangebutton", "Rangebutton", dir, rangebuttons);
  read_kind(root, "stick", "Stick", dir, sticks);
  read_kind(root, "analog", "Analog", dir, analogs);
  read_kind(root, "counter", "Counter", dir, counters);

  success = !backgrounds.empty();
}

bool Skin::hasCounters() const { return !counters.empty(); }

void Skin::resetCounters() {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  for (auto& c : counters) c.reset();
}

namespace {

// The bytes of pixels that a decoded picture holds.
std::size_t picture_bytes(const SurfacePtr& img) {
  return img ? static_cast<std::size_t>(img->pitch) * static_cast<std::size_t>(img->h) : 0;
}

// The bytes of pixels that the elements hold in decoded pictures.
template <typename Element>
std::size_t held_bytes(const std::vector<Element>& elements) {
  std::size_t held = 0;
  for (const auto& e : elements) held += picture_bytes(e.img);
  return held;
}

// Lets go of the pictures of the elements that `let_go` picks; gives the bytes they held.
template <typename Element, typename Pick>
std::size_t release_if(std::vector<Element>& elements, const Pick& let_go) {
  std::size_t freed = 0;
  for (auto& e : elements) {
    if (!let_go(e)) continue;
    freed += picture_bytes(e.img);
    e.release();
  }
  return freed;
}

// An element whose image cannot be read any more, or is no longer the size measured at
// loading, is left out of the drawing, as loading leaves out one that cannot be read.
template <typename Element>
void decode_shown(std::vector<Element>& elements, std::string_view bg_name, std::string_view kind) {
  for (auto& e : elements) {
    if (!e.enabled(bg_name) || e.img) continue;
    try {
      e.decode();
    } catch (const std::exception& err) {
      e.release();
      _dbg("Warning - " + std::string(kind) + " left out of the drawing: " + err.what());
    }
  }
}

}  // namespace

std::optional<SkinImageFault> Skin::prepare_images(const Background& background) {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  if (_images_for == &background) return std::nullopt;
  _images_for = nullptr;
  const std::string& bg_name = background.name;
  // What this background does not show goes first, so that two backgrounds' images are
  // never held at once.
  const auto not_shown = [&bg_name](const ImageElement& e) { return !e.enabled(bg_name); };
  std::size_t freed = release_if(backgrounds, [&background](const Background& b) { return &b != &background; });
  freed += release_if(details, not_shown);
  freed += release_if(buttons, not_shown);
  freed += release_if(rangebuttons, not_shown);
  freed += release_if(sticks, not_shown);
  freed += release_if(analogs, not_shown);
  std::optional<SkinImageFault> fault;
  if (!background.img) {
    for (auto& b : backgrounds) {
      if (&b == &background) fault = b.decode();
    }
  }
  if (fault) {
    _dbg("Warning - Background cannot be shown: " + fault->detail);
  } else {
    decode_shown(details, bg_name, "Detail");
    decode_shown(buttons, bg_name, "Button");
    decode_shown(rangebuttons, bg_name, "Rangebutton");
    decode_shown(sticks, bg_name, "Stick");
    decode_shown(analogs, bg_name, "Analog");
    for (auto& c : counters) {
      try {
        c.decode();
      } catch (const std::exception& err) {
        c.release();
        _dbg(std::string("Warning - Counter left out of the drawing: ") + err.what());
      }
    }
    _images_for = &background;
  }
  note_released_pictures(freed);
  std::size_t held = held_bytes(backgrounds) + held_bytes(details) + held_bytes(buttons) + held_bytes(rangebuttons) +
                     held_bytes(sticks) + held_bytes(analogs);
  for (const auto& c : counters) held += picture_bytes(c.surface);
  trim_if_shrunk(held);
  return fault;
}

void Skin::release_images() {
  std::lock_guard<std::recursive_mutex> g(_mutex);
  _images_for = nullptr;
  const auto all = [](const auto&) { return true; };
  std::size_t freed = release_if(backgrounds, all);
  freed += release_if(details, all);
  freed += release_if(buttons, all);
  freed += release_if(rangebuttons, all);
  freed += release_if(sticks, all);
  freed += release_if(analogs, all);
  for (auto& c : counters) {
    freed += picture_bytes(c.surface);
    c.release();
  }
  // Handed back once what takes their place is decoded (prepare_images), or nothing is.
  note_released_pictures(freed);
}

}  // namespace tavrel
