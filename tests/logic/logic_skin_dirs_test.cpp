// The skin search folders edited end to end on the logic side: the dialog's request, the
// main thread's form (the dialog service over the scripted toolkit), the answer and the
// stored list, including a list that changed while the form was open.

#include <thread>

#include "app/dialog_service.h"
#include "app/fake_dialog_backend.h"
#include "logic/logic_test_support.h"

namespace tavrel::testing {
namespace {

class SkinDirs : public LogicFixture {
 public:
  SkinDirs() : service(backend, ui_q, dir.str(), quit) {}

  std::vector<std::string> dirs() { return settings->get_text_list("skins_dirs"); }
  // The logic thread asks for the form; the main thread shows it.
  test::FakeFormView& open_form(UiEvent request) {
    logic->_dispatch_streaming(request);
    auto op = ui_main_q.try_get();
    EXPECT_TRUE(op.has_value());
    EXPECT_EQ(op->op, "edit_skin_dir");
    service.perform(*op);
    EXPECT_TRUE(backend.form);
    return *backend.form;
  }
  // The user answers; the answer reaches the logic thread.
  void answer(test::FakeFormView& form, const std::string& text) {
    if (text.empty()) {
      form.press_cancel();
    } else {
      form.type(text);
      form.press_ok();
    }
    auto ev = ui_q.try_get();
    ASSERT_TRUE(ev.has_value());
    ASSERT_EQ(ev->kind, "skin_dir_dialog_result");
    logic->_dispatch_streaming(*ev);
  }

  test::FakeDialogBackend backend;
  Event quit;
  DialogService service;
};

TEST_F(SkinDirs, AddEditRemoveAndCancel) {
  settings->set("skins_dirs", SettingsValue::array({"skins", "/opt/more skins"}));

  answer(open_form(UiEvent{"skin_dirs_add", Json::array()}), "/home/u/my skins");
  EXPECT_EQ(dirs(), (std::vector<std::string>{"skins", "/opt/more skins", "/home/u/my skins"}));
  EXPECT_EQ(backend.form->spec.initial, "");

  auto& edit = open_form(UiEvent{"skin_dirs_edit", Json::array({1})});
  EXPECT_EQ(edit.spec.initial, "/opt/more skins");
  answer(edit, "/opt/skins2");
  EXPECT_EQ(dirs(), (std::vector<std::string>{"skins", "/opt/skins2", "/home/u/my skins"}));

  answer(open_form(UiEvent{"skin_dirs_edit", Json::array({0})}), "");  // cancelled
  EXPECT_EQ(dirs(), (std::vector<std::string>{"skins", "/opt/skins2", "/home/u/my skins"}));
  EXPECT_FALSE(logic->_dialog_open);

  logic->_dispatch_streaming(UiEvent{"skin_dirs_remove", Json::array({0})});
  EXPECT_EQ(dirs(), (std::vector<std::string>{"/opt/skins2", "/home/u/my skins"}));
  logic->_dispatch_streaming(UiEvent{"skin_dirs_remove", Json::array({2})});  // no such entry
  EXPECT_EQ(dirs(), (std::vector<std::string>{"/opt/skins2", "/home/u/my skins"}));
  // Every stored change reloaded the catalogue.
  EXPECT_TRUE(render.take_catalog().has_value());
}

TEST_F(SkinDirs, EditGoesToTheEntryItStartedFromWhenTheListChangedMeanwhile) {
  const struct {
    const char* name;
    std::vector<std::string> meanwhile;  // skins_dirs while the form is open
    std::vector<std::string> after;
  } cases[] = {
      // The form edits "b" (index 1); an entry before it went away, so "b" is now at 0.
      {"entry moved up", {"b", "c"}, {"B2", "c"}},
      // An entry was put in front of it: "b" is at 2.
      {"entry moved down", {"x", "a", "b", "c"}, {"x", "a", "B2", "c"}},
      // The edited entry itself was removed: the answer is kept, at the end.
      {"entry gone", {"a", "c"}, {"a", "c", "B2"}},
      {"list unchanged", {"a", "b", "c"}, {"a", "B2", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings->set("skins_dirs", SettingsValue::array({"a", "b", "c"}));
    auto& form = open_form(UiEvent{"skin_dirs_edit", Json::array({1})});
    EXPECT_EQ(form.spec.initial, "b");
    settings->set("skins_dirs", SettingsValue(c.meanwhile));
    answer(form, "B2");
    EXPECT_EQ(dirs(), c.after);
  }
}

TEST_F(SkinDirs, ConcurrentListUpdatesLoseNoEntry) {
  // Two writers append to the list at once, each as one read-modify-write step.
  settings->set("skins_dirs", SettingsValue::array());
  auto writer = [this](const std::string& prefix) {
    for (int i = 0; i < 50; ++i)
      settings->update("skins_dirs", [&](SettingsValue& v) {
        v.push_back(prefix + std::to_string(i));
        return true;
      });
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  EXPECT_EQ(dirs().size(), 100u);
  // The file holds the same list.
  Settings reread(settings->path());
  EXPECT_EQ(reread.get_text_list("skins_dirs").size(), 100u);
}

}  // namespace
}  // namespace tavrel::testing
