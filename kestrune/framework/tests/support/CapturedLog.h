#pragma once

#include <string>
#include <vector>

#include "core/tests/LogCapture.h"

namespace kestrune_test {

// Switches every log level on and forgets what was logged so far.
void startLogCapture();
// The texts logged since the last call (time stamp and level tag removed).
std::vector<std::string> takeLoggedTexts();
// Whole lines, with the level tag ("... DBG: text\n").
std::vector<std::string> takeLoggedLines();

}  // namespace kestrune_test
