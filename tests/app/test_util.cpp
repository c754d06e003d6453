#include "app/test_util.h"

namespace tavrel::test {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

Json take_answer(Queue<UiEvent>& events) {
  auto ev = events.try_get();
  if (!ev) return Json();
  Json out = Json::array({ev->kind});
  for (const auto& a : ev->args) out.push_back(a);
  return out;
}

}  // namespace tavrel::test
