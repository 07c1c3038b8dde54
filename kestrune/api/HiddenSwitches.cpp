/*
 * Deciphers two stored environment-variable names with the built-in key and answers whether their
 * switches are on. Each name is deciphered once per process into a function-local static, while
 * the zero-downscale answer is also cached by call_once, which keeps a deciphering failure to
 * return on later calls.
 */
#include "api/HiddenSwitches.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "StoredResources/colorAltSwitch.h"
#include "StoredResources/zeroDownscaleSwitch.h"
#include "core/CryptKey.h"
#include "core/KeyStore.h"

namespace ZariRarPrivate {

std::string decipherStoredName(const StoredResource& stored) {
    CryptKey key;
    ErrorValue result = key.fromKeyStore(OxelCryptography::builtinKeyStore());
    std::string name;
    if (!result.isError()) {
        result = decipherResource(name, stored, key);
    }
    if (result.isError()) {
        throw ErrorValue("Failed to decrypt : %s", result.getMsg().c_str());
    }
    // Every trailing zero byte left by the deciphered block is dropped, so the name's length
    // matches the variable it names.
    while (!name.empty() && name.back() == '\0') {
        name.pop_back();
    }
    return name;
}

const std::string& colorAltSwitchName() {
    static const std::string name = decipherStoredName(StoredResources::colorAltSwitch);
    return name;
}

const std::string& zeroDownscaleSwitchName() {
    static const std::string name = decipherStoredName(StoredResources::zeroDownscaleSwitch);
    return name;
}

bool colorAltSwitchOn() {
    return std::getenv(colorAltSwitchName().c_str()) != nullptr;
}

::ErrorValue zeroDownscaleSwitchOn(bool& on) {
    static std::once_flag once;
    static bool answer = false;
    static ::ErrorValue failure;
    // The failure is caught inside the lambda, so call_once counts as done and later calls return
    // the kept failure without deciphering again.
    std::call_once(once, [] {
        try {
            const char* value = std::getenv(zeroDownscaleSwitchName().c_str());
            answer = value != nullptr && std::strcmp(value, "off") == 0;
        } catch (const ::ErrorValue& error) {
            failure = error;
        }
    });
    on = answer;
    return failure;
}

}  // namespace ZariRarPrivate
