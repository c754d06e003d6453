// Placeholder entry point until the start-up sequence lands.
#include <cstdio>

int main() {
  std::puts("Tavrel V2.0.0: the program window is not built yet.");
  return 0;
}
