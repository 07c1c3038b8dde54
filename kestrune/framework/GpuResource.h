#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <typeinfo>

#include "core/ErrorValue.h"
#include "framework/TypeName.h"

// Shared storage of one OpenGL object: the handles that share it count
// themselves here, and the last one deletes it (its destructor deletes the GL
// object).
class vandorManagedStorage {
public:
    vandorManagedStorage() = default;
    virtual ~vandorManagedStorage() = default;
    vandorManagedStorage(const vandorManagedStorage&) = delete;
    vandorManagedStorage& operator=(const vandorManagedStorage&) = delete;

    int32_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    void addReference() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    // True when this was the last reference; the test and the decrement are one step.
    bool releaseReference() {
        std::lock_guard<std::mutex> lock(mutex_);
        return --count_ == 0;
    }

private:
    mutable std::mutex mutex_;
    int32_t count_ = 0;
};

// A handle sharing a storage of type T.
template <class T>
class vandorStorageProperty {
public:
    explicit vandorStorageProperty(T* storage)
        : storage(storage), name(demangledTypeName(typeid(T))) {
        storage->addReference();
    }
    vandorStorageProperty(const vandorStorageProperty& other)
        : storage(other.storage), name(other.name) {
        storage->addReference();
    }
    vandorStorageProperty& operator=(const vandorStorageProperty& other) {
        if (storage == other.storage) {
            return *this;
        }
        release();
        storage = other.storage;
        name = other.name;
        storage->addReference();
        return *this;
    }
    virtual ~vandorStorageProperty() { release(); }

    // "<prefix> - <storage type> [ref count N]" on standard output.
    virtual void dump(const std::string& prefix) const {
        std::printf("%s - %s [ref count %u]\n", prefix.c_str(), name.c_str(),
                    static_cast<unsigned>(storage->count()));
    }

    T* storage;
    std::string name;

private:
    void release() {
        if (storage->releaseReference()) {
            delete storage;
        }
        storage = nullptr;
    }
};

namespace vandor {

class GpuContext;

// The GPU context a resource was created for; not owned.
class GpuProperty {
public:
    explicit GpuProperty(GpuContext* context) : context(context) {}
    GpuProperty(const GpuProperty&) = default;
    GpuProperty& operator=(const GpuProperty&) = default;
    virtual ~GpuProperty() = default;

    GpuContext* context;
};

// Number of texture units a resource can be bound on (GL_TEXTURE0 + 0..14).
constexpr int32_t kTextureUnits = 15;

class BindableStorage : public vandorManagedStorage {
public:
    std::mutex bindMutex;
    // Open nested bindings, and the unit they are on.
    int32_t bindCount = 0;
    int32_t boundUnit = 0;
};

// A resource that can be bound on a texture unit; bindings nest on one unit.
class BindableProperty : public vandorStorageProperty<BindableStorage> {
public:
    BindableProperty() : vandorStorageProperty<BindableStorage>(new BindableStorage()) {}

    // Binds in OpenGL on the first of nested calls; another unit while bound fails.
    ErrorValue bindToUnit(int32_t unit);
    // Unbinds in OpenGL on the last of nested calls.
    ErrorValue unbindFromUnit();

    int32_t bindCount() const;

protected:
    virtual ErrorValue bind(int32_t unit) = 0;
    virtual ErrorValue unbind(int32_t unit) = 0;
};

// Binds a resource for a scope; throws the failure of the binding.
class scoped_bind {
public:
    scoped_bind(BindableProperty& property, int32_t unit);
    explicit scoped_bind(BindableProperty& property) : scoped_bind(property, 0) {}
    virtual ~scoped_bind();
    scoped_bind(const scoped_bind&) = delete;
    scoped_bind& operator=(const scoped_bind&) = delete;

private:
    BindableProperty& property_;
};

// Runs the steps of a GPU operation: a failure thrown by a step (checkGlError,
// throwIfError) becomes the result, so the operation can put its context in
// front of it.
template <class Steps>
ErrorValue runSteps(Steps&& steps) {
    try {
        return steps();
    } catch (const ErrorValue& failure) {
        return failure;
    }
}

inline void throwIfError(const ErrorValue& result) {
    if (result.isError()) {
        throw result;
    }
}

// The text of one OpenGL error code ("GL_ERROR: Invalid enum", ...).
std::string glErrorText(uint32_t code);
// Success, or the last of the pending OpenGL errors (all are read).
ErrorValue getGlError();
// Throws getGlError's failure.
void checkGlError();

}  // namespace vandor
