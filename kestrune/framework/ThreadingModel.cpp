/*
 * Maps threading-model names to ThreadingMode values through two constant tables. kThreadingModels
 * fixes the order that getThreadingModelNames reports. parseThreadingModel tries kOtherSpellings
 * only when no listed name matches. Matching is exact and case-sensitive, so "boost" and "Boost"
 * are accepted and "BOOST" fails.
 */
#include "framework/ThreadingModel.h"

#include <cstddef>

namespace {

struct ThreadingModelName {
    const char* name;
    ThreadingMode mode;
};

// The names nodes offer, in their order.
constexpr ThreadingModelName kThreadingModels[] = {
    {"default", THREADING_DEFAULT},
    {"native", THREADING_NATIVE},
    {"pthread-pool", THREADING_PTHREAD_POOL},
    {"shared-pthread-pool", THREADING_SHARED_PTHREAD_POOL},
    {"boost", THREADING_BOOST},
    {"OpenMP", THREADING_OPENMP},
    {"None", THREADING_NONE},
};

// The one other spelling callers use for a listed model.
constexpr ThreadingModelName kOtherSpellings[] = {
    {"Boost", THREADING_BOOST},
};

// Returns the first entry whose name equals `name`, or null. The array size is a template
// parameter, so tables of any length work.
template <size_t N>
const ThreadingModelName* findExactly(const ThreadingModelName (&models)[N],
                                      const std::string& name) {
    for (const ThreadingModelName& model : models) {
        if (name == model.name) {
            return &model;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<std::string>& getThreadingModelNames() {
    // Built once, on the first call; C++ static initialisation runs the lambda only once, even
    // when several threads call at the same time.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ThreadingModelName& model : kThreadingModels) {
            list.emplace_back(model.name);
        }
        return list;
    }();
    return names;
}

ErrorValue parseThreadingModel(const std::string& name, ThreadingMode* mode) {
    const ThreadingModelName* found = findExactly(kThreadingModels, name);
    if (found == nullptr) {
        found = findExactly(kOtherSpellings, name);
    }
    if (found == nullptr) {
        return ErrorValue("invalid threading model '%s'", name.c_str());
    }
    // A null `mode` only checks the name, as checkThreadingModel does.
    if (mode != nullptr) {
        *mode = found->mode;
    }
    return ErrorValue();
}

// Validation only: the parsed mode is thrown away.
ErrorValue checkThreadingModel(const std::string& name) {
    return parseThreadingModel(name);
}
