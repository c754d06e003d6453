#include "app/test_util.h"

namespace tavrel::test {

Json take_answer(Queue<UiEvent>& events) {
  auto ev = events.try_get();
  if (!ev) return Json();
  Json out = Json::array({ev->kind});
  for (const auto& a : ev->args) out.push_back(a);
  return out;
}

}  // namespace tavrel::test
