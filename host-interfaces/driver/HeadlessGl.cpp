#include "driver/HeadlessGl.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <set>

namespace {

// Paths of the shared objects mapped in the process.
std::set<std::string> loaded_modules() {
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* module, size_t, void* found) {
            if (module->dlpi_name && module->dlpi_name[0] != '\0') {
                static_cast<std::set<std::string>*>(found)->insert(module->dlpi_name);
            }
            return 0;
        },
        &paths);
    return paths;
}

// Every shared object loaded while one of these lives stays loaded for the
// rest of the process. The GL driver keeps blocks of its one-time set-up only
// in its own data and is unloaded when the display is terminated; kept
// mapped, its data is scanned by leak checkers, which then see those blocks
// held instead of lost.
class ModulesLoadedMeanwhileKept {
public:
    ModulesLoadedMeanwhileKept() : before_(loaded_modules()) {}
    ~ModulesLoadedMeanwhileKept() {
        for (const std::string& path : loaded_modules()) {
            if (before_.count(path) == 0) {
                // The handle is never closed: it is the extra reference.
                dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
        }
    }
    ModulesLoadedMeanwhileKept(const ModulesLoadedMeanwhileKept&) = delete;
    ModulesLoadedMeanwhileKept& operator=(const ModulesLoadedMeanwhileKept&) = delete;

private:
    const std::set<std::string> before_;
};

}  // namespace

// The context stays current until the next one replaces it: Mesa loses its
// thread's dispatch state when the last context is released, which leak
// checkers report.
HeadlessGl::~HeadlessGl() {
    if (display_) {
        if (context_) {
            eglDestroyContext(display_, context_);
        }
        if (surface_) {
            eglDestroySurface(display_, surface_);
        }
        eglTerminate(display_);
    }
}

bool HeadlessGl::open(int width, int height) {
    const ModulesLoadedMeanwhileKept driver_kept;
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) {
        error_ = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    display_ = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (!display_ || !eglInitialize(display_, &major, &minor)) {
        error_ = "no surfaceless EGL display";
        return false;
    }
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display_, config_attributes, &config, 1, &configs) || configs < 1) {
        error_ = "no EGL config for OpenGL with pbuffers";
        return false;
    }
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, surface_attributes);
    if (!eglBindAPI(EGL_OPENGL_API) || surface_ == EGL_NO_SURFACE) {
        error_ = "cannot make a pbuffer surface";
        return false;
    }
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, surface_, surface_, context_)) {
        error_ = "cannot make an OpenGL context current";
        return false;
    }
    // GLEW of this platform is built for GLX: without a GLX display it answers
    // GLEW_ERROR_NO_GLX_DISPLAY after loading every GL entry point.
    const GLenum loaded = glewInit();
    if (loaded != GLEW_OK && loaded != GLEW_ERROR_NO_GLX_DISPLAY) {
        error_ = "cannot load the OpenGL entry points";
        return false;
    }
    width_ = width;
    height_ = height;
    glViewport(0, 0, width, height);
    return true;
}

bool HeadlessGl::make_current() {
    return display_ && eglMakeCurrent(display_, surface_, surface_, context_);
}

bool HeadlessGl::release_current() {
    return display_ && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::vector<uint8_t> HeadlessGl::read_rgba() const {
    std::vector<uint8_t> pixels(size_t(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
