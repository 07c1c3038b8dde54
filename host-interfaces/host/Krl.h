#pragma once

#include <cstddef>
#include <cstdint>

// The host's output plug-in interface: the description record and the entry
// point a plug-in exports by name, the per-instance context the host passes to
// every action, and the host tables a plug-in asks for by name. Byte offsets
// are those of the 64-bit host.

#define KRL_EXPORT extern "C" __attribute__((visibility("default")))

// The record exported as "KRL_Info". What the integers mean is the host's.
struct KrlInfo {
    const char* category;
    const char* name;
    const char* description;
    const char* vendor;
    const char* legal_notice;
    const char* identifier;
    int32_t value_48;
    int32_t value_52;
    int32_t value_56;
    int32_t value_60;
    const char* text_64;
    int32_t value_72;
    int32_t value_76;
    const char* text_80;
    int32_t value_88;
    uint8_t tail[20];
};
static_assert(offsetof(KrlInfo, category) == 0);
static_assert(offsetof(KrlInfo, name) == 8);
static_assert(offsetof(KrlInfo, description) == 16);
static_assert(offsetof(KrlInfo, vendor) == 24);
static_assert(offsetof(KrlInfo, legal_notice) == 32);
static_assert(offsetof(KrlInfo, identifier) == 40);
static_assert(offsetof(KrlInfo, value_48) == 48);
static_assert(offsetof(KrlInfo, value_52) == 52);
static_assert(offsetof(KrlInfo, value_56) == 56);
static_assert(offsetof(KrlInfo, value_60) == 60);
static_assert(offsetof(KrlInfo, text_64) == 64);
static_assert(offsetof(KrlInfo, value_72) == 72);
static_assert(offsetof(KrlInfo, value_76) == 76);
static_assert(offsetof(KrlInfo, text_80) == 80);
static_assert(offsetof(KrlInfo, value_88) == 88);
static_assert(offsetof(KrlInfo, tail) == 92);
static_assert(sizeof(KrlInfo) == 112);

// A host table: plain function pointers, called without an object argument.
using KrlTable = void**;
using KrlGetInterfaceFunction = KrlTable (*)(const char* name);

// The host's record of one plug-in instance; the plug-in uses two fields.
struct KrlContext {
    uint8_t host_96[96];
    KrlGetInterfaceFunction get_interface;
    uint8_t host_104[8];
    void* instance;
    uint8_t host_120[8];
};
static_assert(offsetof(KrlContext, get_interface) == 96);
static_assert(offsetof(KrlContext, instance) == 112);

// The data of the render action.
struct KrlRenderRequest {
    double time;
    void* output;
    int32_t width;
    int32_t height;
};
static_assert(offsetof(KrlRenderRequest, time) == 0);
static_assert(offsetof(KrlRenderRequest, output) == 8);
static_assert(offsetof(KrlRenderRequest, width) == 16);
static_assert(offsetof(KrlRenderRequest, height) == 20);

enum KrlAction : int {
    KRL_ACTION_INIT = 0,
    KRL_ACTION_EXIT = 1,
    KRL_ACTION_QUERY = 5,
    KRL_ACTION_RENDER = 6,
};

using KrlActionFunction = bool (*)(KrlContext* context, int action, void* data, uint64_t extra);

// The two symbols an output plug-in exports.
KRL_EXPORT const KrlInfo KRL_Info;
KRL_EXPORT bool KRL_TolvaneAction(KrlContext* context, int action, void* data, uint64_t extra);

// Table names and the entries plug-ins use, by index.
constexpr const char* KRL_TABLE_LOG = "Log";
constexpr const char* KRL_TABLE_OPENGL_V1 = "OpenGLv1";
constexpr const char* KRL_TABLE_CTRL = "Ctrl";
constexpr const char* KRL_TABLE_IMAGE = "Image";

// Handles the "OpenGLv1" table deals out (eye textures, the output) and the
// image descriptors behind them are the host's own records.
struct KrlTexture;
struct KrlImage;

namespace krl_log {
constexpr int message = 0;
constexpr int heading = 1;
typedef void (*Print)(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace krl_log

namespace krl_opengl_v1 {
constexpr int acquire_eye_texture = 0;
constexpr int release_texture = 1;
constexpr int eye_flags = 2;
constexpr int texture_image = 3;
constexpr int texture_id = 4;
constexpr int size = 5;
using AcquireEyeTexture = KrlTexture* (*)(int eye, double time, int kind);
using ReleaseTexture = void (*)(KrlTexture* texture);
using EyeFlags = unsigned (*)(int eye, double time, int kind);
using TextureImage = KrlImage* (*)(KrlTexture* texture);
using TextureId = unsigned (*)(KrlTexture* texture);

// Eye flags: bit 0 ignores the other two; flip mirrors vertically, flop horizontally.
constexpr unsigned ignore_flip_flop = 1u << 0;
constexpr unsigned flip = 1u << 1;
constexpr unsigned flop = 1u << 2;
}  // namespace krl_opengl_v1

namespace krl_ctrl {
constexpr int option = 9;
constexpr int boolean = 10;
constexpr int bool_value = 33;
constexpr int option_value = 35;
constexpr int size = 36;
using Option = int (*)(const char* name, const char* format, const char* items, int index);
using Boolean = int (*)(const char* name, const char* label, int value, int flag);
using BoolValue = bool (*)(int control);
using OptionValue = int (*)(int control);
}  // namespace krl_ctrl

namespace krl_image {
constexpr int orientation = 5;
constexpr int size = 6;
using Orientation = uint8_t (*)(KrlImage* image);
}  // namespace krl_image

// An entry of a host table as the function type it has.
template <class Function>
Function krl_entry(KrlTable table, int index) {
    return reinterpret_cast<Function>(table[index]);
}
