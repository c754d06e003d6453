#pragma once
// What other threads may touch of the render thread: its two events, the hand-over of a
// reloaded skin catalogue, the counter-reset request and a read of the skin on show.
// Header-only on purpose: the logic thread and its tests use it without linking the
// render library. The render thread applies both requests between two frames, so no
// other thread ever touches a skin while it is being drawn.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sync.h"

namespace tavrel {

class Skin;

class RenderLink {
 public:
  RenderLink() = default;
  RenderLink(const RenderLink&) = delete;
  RenderLink& operator=(const RenderLink&) = delete;
  virtual ~RenderLink() = default;

  // Set once when the window is up and the first frame can be drawn.
  Event& ready_event() { return _ready_event; }
  // Any thread sets it to end the frame loop (and with it the program).
  Event& quit_event() { return _quit_event; }

  // Hands a new skin catalogue to the render thread; a later call before the next frame
  // replaces an earlier one. The list is copied here, so the caller may change its own.
  void request_catalog_refresh(const std::vector<std::shared_ptr<Skin>>& skins,
                               const std::string& active_ctrl) {
    {
      std::lock_guard<std::mutex> g(_catalog_refresh_lock);
      _pending_catalog_refresh = PendingCatalog{skins, active_ctrl};
    }
    _request_posted();
  }

  // Asks the render thread to set the counters of the skin on show back to 0 before its
  // next frame. Does nothing when no skin is on show by then.
  void request_reset_counters() {
    _reset_counters_requested.store(true);
    _request_posted();
  }

  // The skin on show, or null. The skin stays valid as long as the caller keeps the pointer.
  std::shared_ptr<Skin> skin_on_show() const {
    std::lock_guard<std::mutex> g(_skin_on_show_lock);
    return _skin_on_show;
  }

 protected:
  // A request was handed over: the render thread, which may be asleep, takes it now.
  virtual void _request_posted() {}

  struct PendingCatalog {
    std::vector<std::shared_ptr<Skin>> skins;
    std::string active_ctrl;
  };

  // Render thread: takes the pending catalogue, if any.
  std::optional<PendingCatalog> _take_pending_catalog() {
    std::lock_guard<std::mutex> g(_catalog_refresh_lock);
    std::optional<PendingCatalog> out = std::move(_pending_catalog_refresh);
    _pending_catalog_refresh.reset();
    return out;
  }
  bool _take_reset_counters_request() { return _reset_counters_requested.exchange(false); }
  void _publish_skin_on_show(std::shared_ptr<Skin> skin) {
    std::lock_guard<std::mutex> g(_skin_on_show_lock);
    _skin_on_show = std::move(skin);
  }

  // Guards _pending_catalog_refresh only; never held together with the SharedState lock.
  std::mutex _catalog_refresh_lock;
  std::optional<PendingCatalog> _pending_catalog_refresh;

 private:
  std::atomic<bool> _reset_counters_requested{false};
  mutable std::mutex _skin_on_show_lock;
  std::shared_ptr<Skin> _skin_on_show;
  Event _ready_event;
  Event _quit_event;
};

}  // namespace tavrel
