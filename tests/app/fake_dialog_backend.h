#pragma once
// A scripted dialog toolkit: each call is recorded, and answers come from queues that a
// test fills beforehand. An empty queue answers "cancelled"; a `throw_next` flag makes
// the next call fail as a broken toolkit would.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dialog_service.h"

namespace tavrel::test {

struct FakeCall {
  std::string what;   // "info", "yes_no", "open", "save", "colour", "form", "folder"
  std::string title;
  std::string text;   // message, question, default extension or initial folder
  std::vector<FileType> types;
  Rgb initial{};
};

class FakeFormView : public SkinDirFormView {
 public:
  FakeFormView(SkinDirFormSpec spec, SkinDirFormCallbacks cb, std::deque<std::string>& folders,
               std::vector<FakeCall>& calls)
      : spec(std::move(spec)), cb(std::move(cb)), text_(this->spec.initial), folders_(folders), calls_(calls) {}
  std::string text() const override { return text_; }
  void set_text(const std::string& t) override {
    text_ = t;
    if (cb.on_changed) cb.on_changed();
  }
  void set_ok_enabled(bool e) override { ok_enabled = e; }
  std::string choose_folder(const std::string& title, const std::string& initial_dir) override {
    calls_.push_back({"folder", title, initial_dir, {}, {}});
    if (folders_.empty()) return "";
    std::string f = folders_.front();
    folders_.pop_front();
    return f;
  }
  void close() override { ++closes; }

  // What a user does to the form.
  void type(const std::string& t) { set_text(t); }
  void press_ok() { cb.on_ok(); }
  void press_cancel() { cb.on_cancel(); }
  void press_browse() { cb.on_browse(); }

  SkinDirFormSpec spec;
  SkinDirFormCallbacks cb;
  bool ok_enabled = true;
  int closes = 0;

 private:
  std::string text_;
  std::deque<std::string>& folders_;
  std::vector<FakeCall>& calls_;
};

class FakeDialogBackend : public DialogBackend {
 public:
  void show_info(const std::string& title, const std::string& message) override {
    record({"info", title, message, {}, {}});
  }
  bool ask_yes_no(const std::string& title, const std::string& question) override {
    record({"yes_no", title, question, {}, {}});
    return take(yes_no, false);
  }
  std::string open_file(const std::string& title, const std::vector<FileType>& types) override {
    record({"open", title, "", types, {}});
    return take(files, std::string());
  }
  std::string save_file(const std::string& title, const std::string& ext, const std::vector<FileType>& types) override {
    record({"save", title, ext, types, {}});
    return take(files, std::string());
  }
  std::optional<std::array<double, 3>> choose_colour(const std::string& title, const Rgb& initial,
                                                     const std::function<bool()>& quit_requested) override {
    record({"colour", title, "", {}, initial});
    quit_seen = quit_requested();
    if (quit_seen) return std::nullopt;
    return take(colours, std::optional<std::array<double, 3>>());
  }
  std::shared_ptr<SkinDirFormView> open_skin_dir_form(const SkinDirFormSpec& spec,
                                                      SkinDirFormCallbacks cb) override {
    record({"form", spec.title, spec.initial, {}, {}});
    form = std::make_shared<FakeFormView>(spec, std::move(cb), folders, calls);
    return form;
  }

  // A toolkit wait that ends only on wake() (or, so that a lost wake-up fails a test
  // instead of hanging it, after a minute). Counts its waits.
  void wait_events() override {
    std::unique_lock<std::mutex> l(wait_m);
    ++waits;
    wait_cv.wait_for(l, std::chrono::seconds(60), [&] { return woken; });
    woken = false;
  }
  void wake() override {
    {
      std::lock_guard<std::mutex> g(wait_m);
      woken = true;
    }
    wait_cv.notify_all();
  }
  int wait_count() {
    std::lock_guard<std::mutex> g(wait_m);
    return waits;
  }

  std::vector<FakeCall> calls;
  std::deque<bool> yes_no;
  std::deque<std::string> files;
  std::deque<std::optional<std::array<double, 3>>> colours;
  std::deque<std::string> folders;
  std::shared_ptr<FakeFormView> form;
  bool throw_next = false;
  bool quit_seen = false;

 private:
  std::mutex wait_m;
  std::condition_variable wait_cv;
  bool woken = false;
  int waits = 0;

  void record(FakeCall c) {
    calls.push_back(std::move(c));
    if (throw_next) {
      throw_next = false;
      throw std::runtime_error("toolkit failure");
    }
  }
  template <typename T>
  static T take(std::deque<T>& q, T def) {
    if (q.empty()) return def;
    T v = std::move(q.front());
    q.pop_front();
    return v;
  }
};

}  // namespace tavrel::test
