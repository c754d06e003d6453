#include "app/settings.h"

// Sections: text helpers, normalisers, file text, load (with kind conversion), the store.

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/json_limits.h"
#include "app/json_value.h"
#include "app/paths.h"
#include "app/text_util.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"

namespace tavrel {

using settings_module::_dbg;

namespace {

// ---- Text helpers ----

std::string_view trim(std::string_view s) { return trim_view(s); }

enum class Kind { Null, Boolean, Integer, Real, Text, List, Map };

Kind kind_of(const SettingsValue& v) {
  switch (v.type()) {
    case SettingsValue::value_t::boolean: return Kind::Boolean;
    case SettingsValue::value_t::number_integer:
    case SettingsValue::value_t::number_unsigned: return Kind::Integer;
    case SettingsValue::value_t::number_float: return Kind::Real;
    case SettingsValue::value_t::string: return Kind::Text;
    case SettingsValue::value_t::array: return Kind::List;
    case SettingsValue::value_t::object: return Kind::Map;
    default: return Kind::Null;
  }
}

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

SettingsValue make_defaults() {
  SettingsValue d = SettingsValue::object();
  d["port"] = "";
  d["last_controller_type"] = "";
  d["skin_nes"] = "";
  d["skin_snes"] = "";
  d["skin_n64"] = "";
  d["skin_gamecube"] = "";
  d["skin_classiccontroller"] = "";
  d["skin_backgrounds"] = SettingsValue::object();
  d["skins_dirs"] = SettingsValue::array();
  d["n64_dz_en"] = 0;
  d["n64_dz"] = 8;
  d["gc_dz_en"] = 0;
  d["gc_dz"] = 10;
  d["gc_c_dz_en"] = 0;
  d["gc_c_dz"] = 10;
  d["show_adapter_menu"] = 1;
  d["adapter_menu_font_size"] = 16;
  d["show_counters"] = 1;
  d["force_legacy_mode"] = 0;
  d["force_low_baud"] = 0;
  d["show_startup_help"] = true;
  d["disable_update_check"] = false;
  d["disable_fw_update_check"] = false;
  d["skip_app_update_version"] = "";
  d["skip_fw_update_versions"] = SettingsValue::object();
  d["skin_window_sizes"] = SettingsValue::object();
  d["skin_bg_colors"] = SettingsValue::object();
  return d;
}

const SettingsValue* find_member(const SettingsValue& obj, std::string_view key) {
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

// An integer for a colour component: 0 for anything that is not a number or an integer
// text; infinities clamp (load refuses them beforehand).
std::int64_t rgb_component(const SettingsValue& v) {
  if (v.is_number_float() && std::isinf(v.get<double>()))
    return v.get<double>() > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return json_int(v, 0);
}

bool has_infinite_component(const SettingsValue& triple) {
  if (!triple.is_array() || triple.size() != 3) return false;
  for (const auto& e : triple)
    if (e.is_number_float() && std::isinf(e.get<double>())) return true;
  return false;
}

// Converts a file value to the kind of the default; nullopt when it cannot.
std::optional<SettingsValue> convert_kind(Kind want, const SettingsValue& v, std::string_view key) {
  Kind have = kind_of(v);
  switch (want) {
    case Kind::Text:
      // Decimal digits for every integer: 0 is "0" here, unlike the text form.
      if (have == Kind::Integer) return SettingsValue(v.dump());
      return std::nullopt;
    case Kind::Integer:
      if (have == Kind::Real) {
        double d = v.get<double>();
        if (std::isinf(d)) throw LoadError("infinite number for \"" + std::string(key) + "\"");
        if (std::isnan(d) || std::fabs(d) >= 9.2233720368547758e18) return std::nullopt;
        return SettingsValue(static_cast<std::int64_t>(std::trunc(d)));
      }
      if (have == Kind::Text) {
        auto n = parse_int_text(v.get_ref<const std::string&>());
        if (n) return SettingsValue(*n);
      }
      return std::nullopt;
    case Kind::Boolean:
      if (have == Kind::Integer) return SettingsValue(v != 0);
      if (have == Kind::Real) return SettingsValue(v.get<double>() != 0.0);
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool same_kind(Kind def, Kind v) { return def == v || (def == Kind::Integer && v == Kind::Boolean); }

}  // namespace

const SettingsValue& settings_defaults() {
  static const SettingsValue defaults = make_defaults();
  return defaults;
}

// ---- Normalisers ----

std::string _text_form(const SettingsValue& value) {
  switch (kind_of(value)) {
    case Kind::Null: return "";
    case Kind::Boolean: return value.get<bool>() ? "true" : "";
    case Kind::Integer:
      if (value == 0) return "";
      return value.dump();
    case Kind::Real: return value.get<double>() == 0.0 ? "" : value.dump();
    case Kind::Text: return value.get<std::string>();
    case Kind::List:
    case Kind::Map:
      return value.empty() ? "" : value.dump(-1, ' ', false, SettingsValue::error_handler_t::replace);
  }
  return "";
}

namespace {

std::string_view trim_front(std::string_view s) {
  while (!s.empty() && is_trim_space(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view trim_back(std::string_view s) {
  while (!s.empty() && is_trim_space(s.back())) s.remove_suffix(1);
  return s;
}

// A blank segment can end up at an end of a normalised path ("x /" gives "x "). The
// canonical text is its own canonical text, so that it keeps its spelling across a save and
// the next start: its text is trimmed and normalised again until no blank end is left.
// Each round changes only the two ends of the segment list, so it is made there, on the
// list, exactly as a normalisation of the whole trimmed text would make it: a round costs
// what its two end segments cost, and a text of many blank segments is still read once.
void trim_blank_ends(LexicalPath& p) {
  auto& segs = p.segments;
  for (;;) {
    // The text starts with the first segment only when no prefix or root comes before it.
    const bool at_start = p.prefix.empty() && !p.root;
    const bool blank_front = at_start && !segs.empty() && trim_front(segs.front()).size() != segs.front().size();
    const bool blank_back = !segs.empty() && trim_back(segs.back()).size() != segs.back().size();
    if (!blank_front && !blank_back) return;

    // Trim the text: the ends come off the list and are read again below. A first segment
    // that the last round left behind a dropped "." may start with a drive ("./C:x"): the
    // text starts with it now, so it is read again too.
    std::optional<std::string_view> first, last;
    if (segs.size() == 1) {
      std::string_view only = segs.front();
      segs.clear();
      if (blank_front) only = trim_front(only);
      if (blank_back) only = trim_back(only);
      if (at_start)
        first = only;
      else
        last = only;
    } else {
      if (at_start && (blank_front || has_drive_prefix(segs.front()))) {
        first = trim_front(segs.front());
        segs.pop_front();
      }
      if (blank_back) {
        last = trim_back(segs.back());
        segs.pop_back();
      }
    }

    // Normalise it again. The start of the text may now be a drive, a root (a first segment
    // that was all blank leaves the separator after it), "." or "..". The segments between
    // the ends are plain ones that nothing before them changes.
    if (first) {
      const bool more = !segs.empty() || last.has_value();
      LexicalPath start = split_path_lexical(*first);  // no separator in it: one segment at most
      p.prefix = std::move(start.prefix);
      p.root = more && first->size() == p.prefix.size();
      if (!start.segments.empty()) segs.push_front(start.segments.front());
    }
    if (last) {
      if (*last == "..") {
        if (!segs.empty() && segs.back() != "..")
          segs.pop_back();
        else if (!p.root)
          segs.push_back(*last);
      } else if (!last->empty() && *last != ".") {
        segs.push_back(*last);
      }
    }
  }
}

}  // namespace

std::string _canon_path_text(const SettingsValue& value) {
  const std::string text = _text_form(value);
  std::string_view t = trim(text);
  if (t.empty()) return "";
  LexicalPath path = split_path_lexical(t);
  trim_blank_ends(path);
  return join_path_lexical(path);
}

std::string _canon_skin_combo_key(const SettingsValue& value) {
  std::string text = _text_form(value);
  auto colon = text.find(':');
  if (colon == std::string::npos) return _canon_path_text(text);
  return _canon_path_text(text.substr(0, colon)) + ":" + _canon_path_text(text.substr(colon + 1));
}

SettingsValue _normalize_rgb_triplet(const SettingsValue& value) {
  if (!value.is_array() || value.size() != 3) return SettingsValue::array({0, 0, 0});
  SettingsValue out = SettingsValue::array();
  for (const auto& e : value) {
    std::int64_t c = rgb_component(e);
    out.push_back(c < 0 ? 0 : c > 255 ? 255 : c);
  }
  return out;
}

SettingsValue _normalize_value(std::string_view key, const SettingsValue& value) {
  static const std::string_view kSkinKeys[] = {"skin_nes", "skin_snes", "skin_n64", "skin_gamecube",
                                               "skin_classiccontroller"};
  if (key == "skins_dirs") {
    SettingsValue out = SettingsValue::array();
    if (!value.is_array()) return out;
    for (const auto& e : value) {
      if (trim(_text_form(e)).empty()) continue;
      out.push_back(_canon_path_text(e));
    }
    return out;
  }
  for (auto k : kSkinKeys)
    if (key == k) return _canon_path_text(value);

  enum class MapRule { None, Backgrounds, Sizes, Colours, Skips };
  MapRule rule = key == "skin_backgrounds"          ? MapRule::Backgrounds
                 : key == "skin_window_sizes"       ? MapRule::Sizes
                 : key == "skin_bg_colors"          ? MapRule::Colours
                 : key == "skip_fw_update_versions" ? MapRule::Skips
                                                    : MapRule::None;
  if (rule == MapRule::None) return value;

  SettingsValue out = SettingsValue::object();
  if (!value.is_object()) return out;
  for (const auto& [name, member] : value.items()) {
    if (trim(name).empty()) continue;
    switch (rule) {
      case MapRule::Backgrounds: out[_canon_path_text(name)] = _canon_path_text(member); break;
      case MapRule::Sizes: out[_canon_skin_combo_key(name)] = member; break;
      case MapRule::Colours: out[_canon_skin_combo_key(name)] = _normalize_rgb_triplet(member); break;
      case MapRule::Skips: out[name] = _text_form(member); break;
      case MapRule::None: break;
    }
  }
  return out;
}

// ---- File text ----

std::string settings_file_text(const SettingsValue& data) {
  std::string lf = data.dump(2, ' ', true, SettingsValue::error_handler_t::replace);
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  // Texts are escaped, so every line feed here is a line end of the layout.
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---- The store ----

Settings::Settings(std::string path, SaveErrorHook hook) : _path(std::move(path)), _save_error_hook(std::move(hook)) {
  load();
}

void Settings::load() {
  namespace fs = std::filesystem;
  const SettingsValue& defaults = settings_defaults();
  SettingsValue data = defaults;

  std::error_code ec;
  auto present = [&] {
    return fs::exists(fs::symlink_status(_path, ec)) && !ec;
  };
  if (present()) {
    try {
      // Without waiting, regular files only, and no more than the cap: a FIFO in its place
      // would block the start for good, a link to /dev/zero fill the memory.
      const FileRead file = read_file_capped(_path, SETTINGS_FILE_MAX_BYTES);
      if (!file.error.empty()) throw LoadError(_path + ": " + file.error);
      if (file.size > SETTINGS_FILE_MAX_BYTES)
        throw LoadError(_path + ": larger than " + std::to_string(SETTINGS_FILE_MAX_BYTES) + " bytes");
      std::string text(file.data.begin(), file.data.end());
      // The parser would skip a byte-order mark; the file format has none.
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) throw LoadError("byte-order mark at the start");
      SettingsValue parsed;
      try {
        parsed = SettingsValue::parse(text, refuse_deep_json);
      } catch (const SettingsValue::exception& e) {
        throw LoadError(e.what());
      } catch (const JsonTooDeep& e) {
        throw LoadError(e.what());
      }
      if (!parsed.is_object()) throw LoadError("the top level is not an object");

      for (const auto& [k, v] : parsed.items()) {
        const SettingsValue* held = find_member(data, k);
        if (held == nullptr) {
          data[k] = v;
          continue;
        }
        Kind want = kind_of(*held);
        if (same_kind(want, kind_of(v))) {
          if (k == "skin_bg_colors" && v.is_object())
            for (const auto& member : v)
              if (has_infinite_component(member))
                throw LoadError("infinite number in a colour of \"skin_bg_colors\"");
          data[k] = _normalize_value(k, v);
        } else if (auto conv = convert_kind(want, v, k)) {
          data[k] = _normalize_value(k, *conv);
        }
      }
    } catch (const LoadError& e) {
      _dbg(std::string("[Settings] Load error: ") + e.what());
    } catch (const std::exception& e) {
      _dbg(std::string("[Settings] Load error: ") + e.what());
    }
  }

  for (const char* k : {"skin_nes", "skin_snes", "skin_n64", "skin_gamecube", "skin_classiccontroller",
                        "skins_dirs", "skin_backgrounds", "skin_window_sizes", "skin_bg_colors"})
    data[k] = _normalize_value(k, data[k]);

  {
    std::lock_guard<std::mutex> g(_data_mutex);
    _data = std::move(data);
  }
  if (!present()) _write();
}

const SettingsValue Settings::operator[](std::string_view key) const {
  std::lock_guard<std::mutex> g(_data_mutex);
  const SettingsValue* v = find_member(_data, key);
  if (v) return *v;
  const SettingsValue* d = find_member(settings_defaults(), key);
  return d ? *d : SettingsValue();
}

SettingsValue Settings::get(std::string_view key, const SettingsValue& def) const {
  {
    std::lock_guard<std::mutex> g(_data_mutex);
    const SettingsValue* v = find_member(_data, key);
    if (v) return *v;
  }
  if (!def.is_null()) return def;
  const SettingsValue* d = find_member(settings_defaults(), key);
  return d ? *d : SettingsValue();
}

void Settings::set_no_save(std::string_view key, const SettingsValue& value) {
  SettingsValue norm = _normalize_value(key, value);
  {
    std::lock_guard<std::mutex> g(_data_mutex);
    _data[std::string(key)] = std::move(norm);
  }
  _changed();
}

void Settings::set(std::string_view key, const SettingsValue& value) {
  SettingsValue norm = _normalize_value(key, value);
  std::optional<std::string> error;
  {
    std::lock_guard<std::mutex> w(_write_mutex);
    std::string text;
    {
      std::lock_guard<std::mutex> g(_data_mutex);
      _data[std::string(key)] = std::move(norm);
      text = settings_file_text(_data);
    }
    error = write_file_atomic(_path, text);
  }
  _changed();
  if (error) _report_save_error(*error);
}

bool Settings::save() { return _write(); }

bool Settings::update(std::string_view key, const std::function<bool(SettingsValue&)>& change) {
  std::optional<std::string> error;
  {
    // The write mutex is held from the read to the file write: every other writer that
    // goes through set(), save() or update() waits, so none can slip in between.
    std::lock_guard<std::mutex> w(_write_mutex);
    SettingsValue value = get(key);
    if (!change(value)) return false;
    SettingsValue norm = _normalize_value(key, value);
    std::string text;
    {
      std::lock_guard<std::mutex> g(_data_mutex);
      _data[std::string(key)] = std::move(norm);
      text = settings_file_text(_data);
    }
    error = write_file_atomic(_path, text);
  }
  if (error) _report_save_error(*error);
  return true;
}

bool Settings::_write() {
  std::optional<std::string> error;
  {
    std::lock_guard<std::mutex> w(_write_mutex);
    std::string text;
    {
      std::lock_guard<std::mutex> g(_data_mutex);
      text = settings_file_text(_data);
    }
    error = write_file_atomic(_path, text);
  }
  if (error) _report_save_error(*error);
  return !error;
}

void Settings::_report_save_error(const std::string& reason) {
  _dbg("[Settings] Save error: " + reason);
  SaveErrorHook hook;
  {
    std::lock_guard<std::mutex> g(_data_mutex);
    hook = _save_error_hook;
  }
  // Called with no lock of the store held: the hook takes the shared state's lock.
  if (hook) hook(reason);
}

void Settings::set_change_hook(const void* owner, std::function<void()> hook) {
  std::lock_guard<std::mutex> g(_data_mutex);
  _change_hook = std::move(hook);
  _change_hook_owner = owner;
}

void Settings::clear_change_hook(const void* owner) {
  std::lock_guard<std::mutex> g(_data_mutex);
  if (_change_hook_owner != owner) return;
  _change_hook = nullptr;
  _change_hook_owner = nullptr;
}

void Settings::_changed() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(_data_mutex);
    hook = _change_hook;
  }
  if (hook) hook();
}

void Settings::set_save_error_hook(SaveErrorHook hook) {
  std::lock_guard<std::mutex> g(_data_mutex);
  _save_error_hook = std::move(hook);
}

std::int64_t Settings::get_int(std::string_view key, std::int64_t fallback) const {
  if (std::optional<std::int64_t> n = json_integer((*this)[key])) return *n;
  const SettingsValue* d = find_member(settings_defaults(), key);
  if (d && d->is_number_integer()) return d->get<std::int64_t>();
  if (d && d->is_boolean()) return d->get<bool>() ? 1 : 0;
  return fallback;
}

bool Settings::get_bool(std::string_view key, bool fallback) const {
  SettingsValue v = (*this)[key];
  if (!v.is_null()) return json_truthy(v);
  return find_member(settings_defaults(), key) ? false : fallback;
}

std::string Settings::get_text(std::string_view key) const {
  SettingsValue v = (*this)[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_float()) return v.dump();
  return _text_form(v);
}

std::vector<std::string> Settings::get_text_list(std::string_view key) const {
  SettingsValue v = (*this)[key];
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& e : v) out.push_back(e.is_string() ? e.get<std::string>() : _text_form(e));
  return out;
}

}  // namespace tavrel
