#pragma once
// Whole-number arithmetic of the layout code.

namespace tavrel {

// a / b rounded down (toward minus infinity), also for negative a; b must be positive.
constexpr int floor_div(int a, int b) {
  int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace tavrel
