// Compiled as a source of the ui layer would be (tests/CMakeLists.txt): the first include
// is one of the render core's headers for the interface and must be found; the second is
// the render core's own and must not be.

#include "render/render_math.h"
#include "render/render_thread.h"
