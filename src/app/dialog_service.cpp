/*
 * Carries out the logic thread's dialog requests on the main thread. serve takes requests from
 * ui_main_queue one at a time, and perform checks each op and hands it to one handler. Every op
 * except show_about is answered once, on ui_event_queue, echoing the payload's keys, with an empty
 * path or missing colour when the user cancels or the toolkit throws. The skin directory form is
 * the one dialog that does not block: while it is open, its Form record sits in _form and every
 * request other than show_about is refused. Its callbacks hold only weak references, so once the
 * form is gone they do nothing.
 */
#include "app/dialog_service.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/constants.h"
#include "app/json_value.h"
#include "app/paths.h"
#include "app/text_util.h"
#include "build_config.h"

namespace tavrel {

namespace {

// Passed to on_refused when a request arrives while the skin directory form is open.
constexpr const char* kAlreadyOpen = "A dialog is already open.";

// Linux file choosers match "*" for every file; "*.*" would hide names without a dot.
const std::vector<FileType>& firmware_types() {
  // Function-local statics build each list once, on first use, and hand out references that stay
  // valid for the whole run.
  static const std::vector<FileType> t = {{"Firmware binary", "*.bin"}, {"All files", "*"}};
  return t;
}
const std::vector<FileType>& pak_open_types() {
  static const std::vector<FileType> t = {{"N64 Memory Pak", "*.mpk"}, {"All files", "*"}};
  return t;
}
// Save offers only the .mpk filter, while open also offers all files; the backend appends
// default_ext to a name typed without an extension.
const std::vector<FileType>& pak_save_types() {
  static const std::vector<FileType> t = {{"N64 Memory Pak", "*.mpk"}};
  return t;
}

// A payload member: the key's value when the payload is a map (no value when missing),
// else the request's default.
Json read_key(const std::optional<Json>& payload, const char* key, const Json& def) {
  // Example: the payload {"mode":"write"} gives "write" for mode but a default Json, not "", for
  // cmd_prefix; a missing or non-map payload gives "" for cmd_prefix.
  if (!payload || !payload->is_object()) return def;
  auto it = payload->find(key);
  return it == payload->end() ? Json() : *it;
}

}  // namespace

// The open skin directory form: the request's values and the toolkit's view of it.
struct DialogService::Form {
  // Both are echoed unchanged as the first two elements of skin_dir_dialog_result.
  Json mode;
  Json idx;
  // Null until open_skin_dir_form returns, so every callback tests it before use.
  std::shared_ptr<SkinDirFormView> view;
};

DialogService::DialogService(DialogBackend& backend, Queue<UiEvent>& ui_event_queue, std::string base_dir,
                             Event& quit_event, std::function<void(const std::string&)> on_refused)
    : _backend(backend),
      _ui_event_queue(ui_event_queue),
      _base_dir(std::move(base_dir)),
      _quit_event(quit_event),
      _on_refused(std::move(on_refused)) {}

// Closes an open form without answering, so its window does not outlive the service whose this its
// callbacks capture.
DialogService::~DialogService() { close_forms(); }

std::string DialogService::about_message() {
  return "Tavrel " + std::string(VERSION) + "\n\nDeveloped by Ostrane\n" + TAVREL_WEB_PAGE_URL +
         "\n\nPlease report issues to: " + TAVREL_SUPPORT_ADDRESS;
}

Rgb DialogService::initial_colour(const Json& init_rgb) {
  // A non-array, or an array of fewer than three elements, falls back to black.
  if (!init_rgb.is_array() || init_rgb.size() < 3) return {0, 0, 0};
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Any whole number; the nearest of 0 and 255 outside that range.
    auto n = json_integer(init_rgb[i]);
    if (!n) return {0, 0, 0};
    // Example: [300, -5, 128] gives {255, 0, 128}.
    out[i] = static_cast<int>(*n < 0 ? 0 : *n > 255 ? 255 : *n);
  }
  return out;
}

Json DialogService::round_colour(const std::array<double, 3>& picked) {
  Json out = Json::array();
  // nearbyint rounds a half to the even neighbour in the default rounding mode.
  for (double c : picked) out.push_back(static_cast<std::int64_t>(std::nearbyint(c)));
  return out;
}

void DialogService::_answer(const std::string& kind, Json args) {
  // Posts one answer, a UiEvent of the given kind with args as its payload.
  _ui_event_queue.put(UiEvent{kind, std::move(args)});
}

void DialogService::perform(const UiMainOp& req) {
  const std::string& op = req.op;
  const bool known = op == "show_about" || op == "pick_fw" || op == "pick_pak" || op == "edit_skin_dir" ||
                     op == "pick_skin_bg_color";
  // Unknown ops return before the refusal check, so they are neither refused nor answered.
  if (!known) return;

  // The skin directory form does not hold the main loop, and only one request that wants
  // an answer may be outstanding: refuse another, and answer it as cancelled so that the
  // requester is never left waiting. The About box wants no answer and, being modal,
  // takes the input from the form until it closes.
  if (_form && op != "show_about") {
    if (_on_refused) _on_refused(kAlreadyOpen);
    const auto& p = req.payload;
    // Each refusal has the same shape as that op's normal answer, with an empty path or null
    // colour in the result slot, and it echoes payload keys with the same defaults the handlers
    // use.
    if (op == "pick_fw") _answer("fw_dialog_result", Json::array({""}));
    if (op == "pick_pak")
      _answer("pak_dialog_result", Json::array({read_key(p, "cmd_prefix", ""), read_key(p, "mode", "read"), ""}));
    if (op == "edit_skin_dir")
      _answer("skin_dir_dialog_result", Json::array({read_key(p, "mode", "add"), read_key(p, "idx", -1), ""}));
    if (op == "pick_skin_bg_color")
      _answer("skin_bg_color_result",
              Json::array({read_key(p, "combo_key", ""), nullptr, read_key(p, "default_rgb", nullptr)}));
    return;
  }

  if (op == "show_about") {
    try {
      // show_info blocks until the box closes; a toolkit failure is swallowed because show_about
      // has no answer to send.
      _backend.show_info("About Tavrel", about_message());
    } catch (...) {
    }
  } else if (op == "pick_fw") {
    _pick_fw();
  } else if (op == "pick_pak") {
    _pick_pak(req.payload);
  } else if (op == "edit_skin_dir") {
    _edit_skin_dir(req.payload);
  } else {
    _pick_skin_bg_color(req.payload);
  }
}

void DialogService::_pick_fw() {
  std::string path;
  try {
    // A thrown backend error counts as a cancelled chooser: the answer still goes out, with an
    // empty path.
    path = _backend.open_file("Select firmware .bin file", firmware_types());
  } catch (...) {
    path.clear();
  }
  _answer("fw_dialog_result", Json::array({path}));
}

void DialogService::_pick_pak(const std::optional<Json>& payload) {
  Json mode = read_key(payload, "mode", "read");
  Json cmd_prefix = read_key(payload, "cmd_prefix", "");
  std::string path;
  try {
    // Write mode opens an existing file and keeps it only after the overwrite is confirmed. Any
    // other mode, including a missing key, shows the save chooser.
    if (mode == "write") {
      std::string pick = _backend.open_file("Select MemPak File", pak_open_types());
      if (!pick.empty() &&
          _backend.ask_yes_no("Confirm Write", "This will overwrite the MemPak contents.\n\nContinue?"))
        path = pick;
    } else {
      path = _backend.save_file("Save MemPak Dump", ".mpk", pak_save_types());
    }
  } catch (...) {
    path.clear();
  }
  // cmd_prefix and mode are echoed as read, so a missing key comes back as a default Json.
  _answer("pak_dialog_result", Json::array({cmd_prefix, mode, path}));
}

void DialogService::_edit_skin_dir(const std::optional<Json>& payload) {
  auto form = std::make_shared<Form>();
  form->mode = read_key(payload, "mode", "add");
  form->idx = read_key(payload, "idx", -1);
  Json initial = read_key(payload, "initial", "");
  // Callbacks capture only this weak pointer. After this function returns, _form is the record's
  // only owner, so once it is reset a late callback finds the record gone and returns.
  std::weak_ptr<Form> weak = form;

  auto sync_ok = [weak] {
    auto f = weak.lock();
    if (!f || !f->view) return;
    // OK is enabled only while the trimmed text is non-empty; "  " disables it.
    f->view->set_ok_enabled(!trim_view(f->view->text()).empty());
  };
  auto dialog_done = [this, weak](const std::string& result) {
    auto f = weak.lock();
    // The identity check keeps a second OK or Cancel, or one from a form already closed or
    // replaced, from answering again.
    if (!f || _form != f) return;  // answered already
    try {
      if (f->view) f->view->close();
    } catch (...) {
    }
    _form.reset();
    _answer("skin_dir_dialog_result", Json::array({f->mode, f->idx, result}));
  };
  // The starting folder for Browse is the typed text, resolved against _base_dir when relative, if
  // it names an existing directory; otherwise it is _base_dir. For example, "skins" probes
  // join_path(_base_dir, "skins").
  auto current_initial_dir = [this, weak]() -> std::string {
    auto f = weak.lock();
    std::string text = f && f->view ? trim_copy(f->view->text()) : "";
    if (!text.empty()) {
      std::string probe = is_absolute_path(text) ? text : join_path(_base_dir, text);
      std::error_code ec;
      if (std::filesystem::is_directory(probe, ec)) return probe;
    }
    return _base_dir;
  };

  SkinDirFormCallbacks cb;
  cb.on_changed = sync_ok;
  cb.on_browse = [weak, current_initial_dir] {
    auto f = weak.lock();
    if (!f || !f->view) return;
    std::string picked;
    try {
      // Blocks inside the toolkit's event processing until the chooser closes.
      picked = f->view->choose_folder("Select skins search directory", current_initial_dir());
    } catch (...) {
      picked.clear();
    }
    // set_text also fires on_changed, which updates the OK button again.
    if (!picked.empty()) f->view->set_text(picked);
  };
  cb.on_ok = [weak, dialog_done] {
    auto f = weak.lock();
    if (!f || !f->view) return;
    std::string text = trim_copy(f->view->text());
    // Trimmed-empty text sends no answer, in line with the disabled OK button.
    if (!text.empty()) dialog_done(text);
  };
  // Cancel and the close button answer with an empty path.
  cb.on_cancel = [dialog_done] { dialog_done(""); };

  SkinDirFormSpec spec{"Skin Search Directory", "Directory path:", "Browse", "OK", "Cancel",
                       initial.is_string() ? initial.get<std::string>() : std::string()};
  try {
    form->view = _backend.open_skin_dir_form(spec, std::move(cb));
    // A null view is treated like a thrown failure, so both reach the single cancelled answer
    // below.
    if (!form->view) throw std::runtime_error("no form");
    _form = form;
    // Sets OK from the initial text now that view is stored; any on_changed before this point
    // found view null and returned.
    sync_ok();
  } catch (...) {
    if (form->view) {
      try {
        form->view->close();
      } catch (...) {
      }
    }
    // _form may already be set if sync_ok threw after the assignment; resetting it returns to the
    // no-form state either way.
    _form.reset();
    _answer("skin_dir_dialog_result", Json::array({form->mode, form->idx, ""}));
  }
}

void DialogService::_pick_skin_bg_color(const std::optional<Json>& payload) {
  Json combo_key = read_key(payload, "combo_key", "");
  // [0,0,0] is used only when the payload is not a map; a map without init_rgb gives a default
  // Json, which initial_colour also turns into black.
  Json init_rgb = read_key(payload, "init_rgb", Json::array({0, 0, 0}));
  Json default_rgb = read_key(payload, "default_rgb", nullptr);
  Rgb initial = initial_colour(init_rgb);
  try {
    // Polled by the backend while the chooser is open; once quit_event is set, the chooser ends
    // with no colour.
    auto picked = _backend.choose_colour("Background Color", initial, [this] { return _quit_event.is_set(); });
    // A cancelled chooser answers with a default Json in the colour slot.
    Json result = picked ? round_colour(*picked) : Json();
    _answer("skin_bg_color_result", Json::array({combo_key, result, default_rgb}));
  } catch (...) {
    _answer("skin_bg_color_result", Json::array({combo_key, nullptr}));
  }
}

void DialogService::serve(Queue<UiMainOp>& ui_main_queue) {
  // Each post and the quit wake the toolkit's wait; a wake-up given before the wait
  // begins ends it at once, so none is lost between the emptiness test and the wait.
  auto wake = [this] { _backend.wake(); };
  // Installed before the loop, so any post from here on wakes the wait below.
  ui_main_queue.set_notify(wake);
  _quit_event.add_notify(this, wake);
  while (!_quit_event.is_set()) {
    try {
      // One request per pass, so pending toolkit work runs between one dialog and the next.
      if (std::optional<UiMainOp> req = ui_main_queue.try_get()) perform(*req);
    } catch (...) {
    }
    try {
      _backend.process_pending();
    } catch (...) {
    }
    // Rechecked so that no further wait is entered once quit is seen.
    if (_quit_event.is_set()) break;
    try {
      // Waits only on an empty queue; a post that lands after this test still ends the wait,
      // because a wake given before the wait ends it at once.
      if (ui_main_queue.empty()) _backend.wait_events();
    } catch (...) {
    }
  }
  // Both notifiers are removed after the loop, so later posts or quits no longer call into this
  // service.
  ui_main_queue.set_notify({});
  _quit_event.remove_notify(this);
}

void DialogService::close_forms() {
  if (!_form) return;
  // Moved out first, so _form is already empty while close runs; a callback fired during close
  // fails dialog_done's identity check and sends nothing.
  auto f = std::move(_form);
  try {
    if (f->view) f->view->close();
  } catch (...) {
  }
}

}  // namespace tavrel
