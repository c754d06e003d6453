#pragma once
// Text fitting for the dialogs of this folder. The rules live with the render side's text
// helpers, which the status toast fits its text with too.

#include "render/text.h"
