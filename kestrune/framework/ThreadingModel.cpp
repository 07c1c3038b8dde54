#include "framework/ThreadingModel.h"

#include <cctype>
#include <cstring>

namespace {

struct ThreadingModelName {
    const char* name;
    ThreadingMode mode;
};

constexpr ThreadingModelName kThreadingModels[] = {
    {"default", THREADING_DEFAULT},
    {"native", THREADING_NATIVE},
    {"pthread-pool", THREADING_PTHREAD_POOL},
    {"shared-pthread-pool", THREADING_SHARED_PTHREAD_POOL},
    {"boost", THREADING_BOOST},
    {"OpenMP", THREADING_OPENMP},
    {"None", THREADING_NONE},
};

// ASCII comparison without regard to case; the whole name must match.
bool sameNameIgnoringCase(const std::string& name, const char* listed) {
    if (name.size() != std::strlen(listed)) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(listed[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<std::string>& getThreadingModelNames() {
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
    for (const ThreadingModelName& model : kThreadingModels) {
        if (sameNameIgnoringCase(name, model.name)) {
            if (mode != nullptr) {
                *mode = model.mode;
            }
            return ErrorValue();
        }
    }
    return ErrorValue("invalid threading model '%s'", name.c_str());
}

ErrorValue checkThreadingModel(const std::string& name) {
    return parseThreadingModel(name);
}
