#pragma once

#include <string>

#include "core/Decipher.h"

namespace ZariRarPrivate {

// A stored name deciphered with the built-in key, trailing zero characters
// removed; a failure is thrown as ErrorValue "Failed to decrypt : %s".
std::string decipherStoredName(const StoredResource& stored);

// The colour switch's variable name. Throws as decipherStoredName does.
const std::string& colorAltSwitchName();
// The zero-downscale switch's variable name. Throws as decipherStoredName does.
const std::string& zeroDownscaleSwitchName();

// On while its variable exists, whatever its value; looked up at every call.
bool colorAltSwitchOn();
// On when its variable holds exactly "off"; read once per process, the answer
// then holds until the process ends. A deciphering failure is kept and
// returned each time instead of the answer.
::ErrorValue zeroDownscaleSwitchOn(bool& on);

}  // namespace ZariRarPrivate
