/*
 * Creates and uses OpenGL textures. It chooses internal and external pixel formats from a plane
 * count and bit depth, allocates the texture, binds it on texture units, draws it as a quad and
 * uploads pixels. It also makes a frame buffer and read and write pixel buffers for the texture on
 * first use. All state lives in the shared TextureStorage, so every Texture copy sees the same
 * texture name, size and formats. createWithPlanes and createLike work out the formats and then
 * call create, which checks its arguments, allocates the GL name and storage, and records them.
 */
#include "framework/GpuTexture.h"

#include <GL/glew.h>

#include <algorithm>

#include "framework/GpuContext.h"

namespace {

int32_t bytesPerColor(int32_t bitsPerColor) {
    // Bits round up to whole bytes, kept within 1 to 4: 16 gives 2, 24 gives 3 (later refused), 0
    // gives 1 and 40 gives 4.
    return std::min(4, std::max(1, (bitsPerColor + 7) / 8));
}

ErrorValue unhandledBytes(int32_t planes, int32_t bytes) {
    return ErrorValue("Unhandled bytes per color (color planes: %d, bytes per color: %d)", planes,
                      bytes);
}

ErrorValue unhandledPlanes(int32_t planes, int32_t bytes) {
    return ErrorValue("Unhandled color plane count (color planes: %d, bytes per color: %d)", planes,
                      bytes);
}

bool isKnownTarget(uint32_t target) {
    // Only these three targets have size queries and allocation paths below; create refuses any
    // other.
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_ARB || target == GL_TEXTURE_3D;
}

GLenum maximumSizeQuery(uint32_t target) {
    switch (target) {
        case GL_TEXTURE_3D:
            return GL_MAX_3D_TEXTURE_SIZE;
        case GL_TEXTURE_RECTANGLE_ARB:
            return GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB;
        default:
            // GL_TEXTURE_2D, and anything else, uses the general maximum size.
            return GL_MAX_TEXTURE_SIZE;
    }
}

// Drivers of these vendors filter rectangle textures wrongly; they get nearest sampling.
bool forcesNearestFilters(const vandor::GpuContext* context) {
    if (context == nullptr) {
        return false;
    }
    // Compares only the first three characters of the context's vendor string.
    const std::string vendor = context->vendor().substr(0, 3);
    return vendor == "ATI" || vendor == "AMD";
}

}  // namespace

ErrorValue vandorTextureInternalFormat::choose(int32_t planes, int32_t bitsPerColor) {
    // planes is stored even when the choice fails; format then keeps its earlier value.
    this->planes = static_cast<uint32_t>(planes);
    const int32_t bytes = bytesPerColor(bitsPerColor);
    static const uint32_t table[3][3] = {{GL_RED, GL_R16, GL_LUMINANCE32F_ARB},
                                         {GL_RGB8, GL_RGB16, GL_RGB32F_ARB},
                                         {GL_RGBA8, GL_RGBA16, GL_RGBA32F_ARB}};
    // Rows stand for 1, 3 and 4 planes, and columns for 1, 2 and 4 bytes. Example: 3 planes at 16
    // bits give 2 bytes, row 1 and column 1, so GL_RGB16. 2 planes are refused, and so are 24 bits
    // (3 bytes).
    const int row = planes == 1 ? 0 : planes == 3 ? 1 : planes == 4 ? 2 : -1;
    const int column = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : -1;
    ErrorValue result;
    // The plane count is checked first, so a bad count together with a bad depth reports the plane
    // error.
    if (row < 0) {
        result = unhandledPlanes(planes, bytes);
    } else if (column < 0) {
        result = unhandledBytes(planes, bytes);
    } else {
        format = table[row][column];
    }
    return result.addMessage("Error choosing internal pixel format.");
}

// Names more formats than choose can pick; any other value gives "Unknown".
std::string vandorTextureInternalFormat::name(uint32_t format) {
    switch (format) {
        case GL_RED:
            return "1-Channel 8-Bit int";
        case GL_R16:
            return "1-Channel 16-Bit int";
        case GL_INTENSITY8:
            return "Intensity 8-Bit int";
        case GL_INTENSITY16:
            return "Intensity 16-Bit int";
        case GL_INTENSITY32F_ARB:
            return "Intensity 32-Bit float";
        case GL_LUMINANCE16F_ARB:
            return "Luminance 16-Bit float";
        case GL_RGB8:
            return "RGB 8-Bit int";
        case GL_RGB16:
            return "RGB 16-Bit int";
        case GL_RGB16F_ARB:
            return "RGB 16-Bit float";
        case GL_RGB32F_ARB:
            return "RGB 32-Bit float";
        case GL_RGBA8:
            return "RGBA 8-Bit int";
        case GL_RGBA16:
            return "RGBA 16-Bit int";
        case GL_RGBA16F_ARB:
            return "RGBA 16-Bit float";
        case GL_RGBA32F_ARB:
            return "RGBA 32-Bit float";
        default:
            return "Unknown";
    }
}

ErrorValue vandorTextureExternalFormat::choose(int32_t planes, int32_t bitsPerColor) {
    const int32_t bytes = bytesPerColor(bitsPerColor);
    ErrorValue result;
    // format is written only for a handled plane count, and type only when the plane count was
    // handled too.
    switch (planes) {
        case 1:
            format = GL_RED;
            break;
        case 3:
            format = GL_RGB;
            break;
        case 4:
            format = GL_RGBA;
            break;
        default:
            result = unhandledPlanes(planes, bytes);
    }
    if (!result.isError()) {
        switch (bytes) {
            case 1:
                type = GL_UNSIGNED_BYTE;
                break;
            case 2:
                type = GL_UNSIGNED_SHORT;
                break;
            case 4:
                type = GL_FLOAT;
                break;
            default:
                result = unhandledBytes(planes, bytes);
        }
    }
    return result.addMessage("Error choosing external pixel format.");
}

std::string vandorTextureExternalFormat::formatName(uint32_t format) {
    switch (format) {
        case GL_RED:
            return "R";
        case GL_GREEN:
            return "G";
        case GL_BLUE:
            return "B";
        case GL_RGB:
            return "RGB";
        case GL_RGBA:
            return "RGBA";
        case GL_LUMINANCE:
            return "Luminance";
        case GL_BGRA:
            return "BGRA";
        default:
            return "Unknown";
    }
}

std::string vandorTextureExternalFormat::typeName(uint32_t type) {
    switch (type) {
        case GL_UNSIGNED_BYTE:
            return "unsigned byte";
        case GL_UNSIGNED_SHORT:
            return "unsigned short";
        case GL_UNSIGNED_INT:
            return "unsigned int";
        case GL_FLOAT:
            return "float";
        case GL_HALF_FLOAT:
            return "half float";
        default:
            return "Unknown";
    }
}

int32_t vandorTextureExternalFormat::bytesPerPixel() const {
    // The component count comes from format alone and the byte width from type. GL_RGBA with
    // GL_UNSIGNED_SHORT gives 4 x 2 = 8 bytes, while an unlisted format or type counts as 1.
    const int32_t components = format == GL_RGB                           ? 3
                               : (format == GL_RGBA || format == GL_BGRA) ? 4
                                                                          : 1;
    int32_t bytes = 1;
    switch (type) {
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
            bytes = 2;
            break;
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
            bytes = 4;
            break;
        default:
            break;
    }
    return components * bytes;
}

namespace vandor {

// The helper objects are released before the texture name is deleted; a texture that never
// finished create deletes no name here.
TextureStorage::~TextureStorage() {
    frameBuffer.reset();
    writePixelBuffer.reset();
    readPixelBuffer.reset();
    if (created) {
        std::printf("[vandor::Gpu] Destroying Texture %u.\n", textureId);
        glDeleteTextures(1, &textureId);
    }
}

// The storage is made with the context as well; this handle takes its first reference.
Texture::Texture(GpuContext* context)
    : GpuProperty(context), vandorStorageProperty<TextureStorage>(new TextureStorage(context)) {}

int64_t Texture::getByteSize() const {
    const TextureStorage& s = state();
    // A 3D texture is a cube with edge width, as create allocates it: width 16 gives 4096 pixels,
    // times the external bytes per pixel.
    const int64_t pixels = s.target == GL_TEXTURE_3D ? int64_t(s.width) * s.width * s.width
                                                     : int64_t(s.width) * s.height;
    return pixels * s.externalFormat.bytesPerPixel();
}

std::string Texture::getDescription() const {
    const TextureStorage& s = state();
    return formatString("%d x %d Int: %s Ext: %s %s", s.width, s.height,
                        vandorTextureInternalFormat::name(s.internalFormat.format).c_str(),
                        vandorTextureExternalFormat::formatName(s.externalFormat.format).c_str(),
                        vandorTextureExternalFormat::typeName(s.externalFormat.type).c_str());
}

std::string Texture::getUniformName() const {
    // Texture name 7 gives "uTex7".
    return formatString("uTex%d", static_cast<int>(state().textureId));
}

ErrorValue Texture::create(int32_t width, int32_t height,
                           const vandorTextureInternalFormat& internalFormat,
                           const vandorTextureExternalFormat& externalFormat, uint32_t target,
                           uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT) {
    TextureStorage& s = state();
    const ErrorValue result = runSteps([&]() -> ErrorValue {
        // Refused while the storage holds the name from a successful create.
        if (s.created && s.textureId != 0) {
            return ErrorValue("Texture has already been created.");
        }
        if (!isKnownTarget(target)) {
            return ErrorValue("Unknown texture format.");
        }
        GLint maximum = 0;
        glGetIntegerv(maximumSizeQuery(target), &maximum);
        // The size limit is checked before emptiness, so with a maximum of 8192, a request of 0 x
        // 9000 reports the limit and not the empty size.
        if (width > maximum || height > maximum) {
            return ErrorValue(
                "%d is the maximum width or height for a texture this GPU is supporting. "
                "Requested %d x %d.",
                maximum, width, height);
        }
        if (width < 1 || height < 1) {
            return ErrorValue("Requested texture size %d x %d is empty.", width, height);
        }
        // Minification also allows GL_NEAREST_MIPMAP_NEAREST, while magnification allows only
        // linear or nearest; only level 0 is allocated here.
        if ((minFilter != GL_LINEAR && minFilter != GL_NEAREST &&
             minFilter != GL_NEAREST_MIPMAP_NEAREST) ||
            (magFilter != GL_LINEAR && magFilter != GL_NEAREST)) {
            return ErrorValue("Unknown filter type.");
        }
        // Only GL_REPEAT is refused for rectangle textures; other wrap modes pass.
        if (target == GL_TEXTURE_RECTANGLE_ARB && (wrapS == GL_REPEAT || wrapT == GL_REPEAT)) {
            return ErrorValue(
                "GL_TEXTURE_RECTANGLE_ARB and repeated wrapping is not supported on most gfx "
                "hardware.");
        }
        // The fields are written before allocation. A failure from here on leaves the requested
        // size and formats in the storage, and the closing message describes those.
        s.created = false;
        s.width = width;
        s.height = height;
        s.planes = static_cast<int32_t>(internalFormat.planes);
        s.target = target;
        s.internalFormat = internalFormat;
        s.externalFormat = externalFormat;

        // Creation always works on unit 0, and leaves that unit unbound and disabled afterwards,
        // whatever was bound there before.
        glActiveTextureARB(GL_TEXTURE0);
        glEnable(target);
        glGenTextures(1, &s.textureId);
        glBindTexture(target, s.textureId);
        // Both generation and binding come before this check; a zero name means generation failed.
        if (s.textureId == 0) {
            glDisable(target);
            return ErrorValue("Out of memory or general texture creation error.");
        }
        // On the vendors matched by forcesNearestFilters, both filters become GL_NEAREST whatever
        // was asked for.
        const bool nearest = forcesNearestFilters(context);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                        static_cast<GLint>(nearest ? GL_NEAREST : minFilter));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                        static_cast<GLint>(nearest ? GL_NEAREST : magFilter));
        glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
        if (target == GL_TEXTURE_3D) {
            // A 3D texture wraps along R like T and is allocated width x width x width; height is
            // not used there.
            glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrapT));
            glTexImage3D(target, 0, static_cast<GLint>(internalFormat.format), width, width, width,
                         0, externalFormat.format, externalFormat.type, nullptr);
        } else {
            // A null data pointer only allocates storage; upload fills it later.
            glTexImage2D(target, 0, static_cast<GLint>(internalFormat.format), width, height, 0,
                         externalFormat.format, externalFormat.type, nullptr);
        }
        GLint assigned = 0;
        // The driver may substitute another internal format. Reading it back before unbinding lets
        // create refuse a texture that did not get the format it asked for.
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &assigned);
        glActiveTextureARB(GL_TEXTURE0);
        glBindTexture(target, 0);
        glDisable(target);
        if (static_cast<uint32_t>(assigned) != internalFormat.format) {
            return ErrorValue("Could not assign internal format %s.",
                              vandorTextureInternalFormat::name(internalFormat.format).c_str());
        }
        checkGlError();
        s.created = true;
        std::printf(
            "Created texture %u (width: %d, height: %d, planes: %d) [internal: %s, external: %s "
            "%s]\n",
            s.textureId, s.width, s.height, s.planes,
            vandorTextureInternalFormat::name(internalFormat.format).c_str(),
            vandorTextureExternalFormat::formatName(externalFormat.format).c_str(),
            vandorTextureExternalFormat::typeName(externalFormat.type).c_str());
        return ErrorValue();
    });
    // After a failure past glGenTextures, created is still false and the name is nonzero, so the
    // name is deleted here.
    if (result.isError() && !s.created && s.textureId != 0) {
        // A failed texture keeps no GL name: the next create starts afresh.
        glDeleteTextures(1, &s.textureId);
        s.textureId = 0;
    }
    // getDescription reads the storage, so after an early refusal it shows the older size and
    // formats, not the requested ones.
    return ErrorValue(result).addMessage("Error creating texture (%s).", getDescription().c_str());
}

ErrorValue Texture::createWithPlanes(int32_t width, int32_t height, int32_t planes, uint32_t target,
                                     uint32_t minFilter, uint32_t magFilter, uint32_t wrapS,
                                     uint32_t wrapT) {
    TextureStorage& s = state();
    ErrorValue result;
    if (s.created && s.textureId != 0) {
        result = ErrorValue("Texture has already been created.");
    } else {
        s.planes = planes;
        // A fixed 16 bits per colour means 2 bytes: 4 planes give GL_RGBA16 inside, and GL_RGBA
        // with GL_UNSIGNED_SHORT outside.
        result = s.internalFormat.choose(planes, 16);
        if (!result.isError()) {
            result = s.externalFormat.choose(planes, 16);
        }
        if (!result.isError()) {
            // create writes both storage fields from its arguments, so they are passed in as local
            // copies.
            const vandorTextureInternalFormat internalFormat = s.internalFormat;
            const vandorTextureExternalFormat externalFormat = s.externalFormat;
            result = create(width, height, internalFormat, externalFormat, target, minFilter,
                            magFilter, wrapS, wrapT);
        }
    }
    return result.addMessage("Error creating texture.");
}

ErrorValue Texture::createLike(int32_t width, int32_t height, const Texture& other) {
    ErrorValue result;
    if (state().created && state().textureId != 0) {
        result = ErrorValue("Texture has already been created.");
    } else {
        const vandorTextureInternalFormat internalFormat = other.getInternalFormat();
        const vandorTextureExternalFormat externalFormat = other.getExternalFormat();
        // Only the formats and target come from the other texture. The size is the one given,
        // minification is linear, magnification is nearest, and both edges clamp.
        result = create(width, height, internalFormat, externalFormat, other.getTarget(), GL_LINEAR,
                        GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    }
    return result.addMessage("Error creating texture.");
}

ErrorValue Texture::bind(int32_t unit) {
    const TextureStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               // GL_TEXTURE0 + unit selects the unit; bindToUnit has already kept unit within 0 to
               // 14.
               glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
               glEnable(s.target);
               glBindTexture(s.target, s.textureId);
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error binding texture.");
}

ErrorValue Texture::unbind(int32_t unit) {
    const TextureStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
               // A target of 0 means no create recorded one, so there is nothing to unbind or
               // disable.
               if (s.target != 0) {
                   glBindTexture(s.target, 0);
                   glDisable(s.target);
               }
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error unbinding texture.");
}

ErrorValue Texture::render(int32_t unit, int32_t flip) {
    const TextureStorage& s = state();
    // The texture stays bound only while the quad is drawn; a bind failure skips drawing.
    ErrorValue result = bindToUnit(unit);
    if (!result.isError()) {
        // Rectangle textures take coordinates in texels and others in 0 to 1; a 640 x 480
        // rectangle uses s up to 640 and t up to 480.
        const float sMax = s.target == GL_TEXTURE_RECTANGLE_ARB ? float(s.width) : 1.0f;
        const float tMax = s.target == GL_TEXTURE_RECTANGLE_ARB ? float(s.height) : 1.0f;
        float s0 = sMax;
        float s1 = 0.0f;
        float t0 = tMax;
        float t1 = 0.0f;
        // flip 1 mirrors across s, 2 across t and 3 across both; any other value draws with the
        // coordinates unswapped.
        if (flip == 1 || flip == 3) {
            std::swap(s0, s1);
        }
        if (flip == 2 || flip == 3) {
            std::swap(t0, t1);
        }
        const float w = float(s.width);
        const float h = float(s.height);
        // The quad covers 0 to width by 0 to height in the current coordinates, starting at the
        // corner (width, 0).
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex2f(w, 0.0f);
        glTexCoord2f(s1, t0);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(s1, t1);
        glVertex2f(0.0f, h);
        glTexCoord2f(s0, t1);
        glVertex2f(w, h);
        glEnd();
        result = unbindFromUnit();
        // OpenGL errors from drawing are read only after a successful unbind.
        if (!result.isError()) {
            result = getGlError();
        }
    }
    return result.addMessage("Error rendering texture.");
}

ErrorValue Texture::upload(const void* pixels) {
    const TextureStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               // Binds on unit 0 for this step. A binding failure is thrown and becomes the
               // result, and once bound, the destructor unbinds however the step ends.
               scoped_bind bound(*this);
               // The client pixel store settings are saved and restored, so the rows read as
               // tightly packed bytes here without changing later uploads.
               glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
               glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
               glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
               // pixels must hold width x height pixels (width cubed for 3D) in the external
               // format; the level is allocated again at the recorded size.
               if (s.target == GL_TEXTURE_3D) {
                   glTexImage3D(s.target, 0, static_cast<GLint>(s.internalFormat.format), s.width,
                                s.width, s.width, 0, s.externalFormat.format, s.externalFormat.type,
                                pixels);
               } else {
                   glTexImage2D(s.target, 0, static_cast<GLint>(s.internalFormat.format), s.width,
                                s.height, 0, s.externalFormat.format, s.externalFormat.type,
                                pixels);
               }
               glPopClientAttrib();
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error copying memory to texture (id: %d).", static_cast<int>(s.textureId));
}

FrameBuffer& Texture::getFrameBuffer() {
    TextureStorage& s = state();
    // Made on first use and shared through the storage by every handle of this texture. If
    // setTexture fails, the exception leaves the slot empty, so the next call tries again.
    if (!s.frameBuffer) {
        auto made = std::make_unique<FrameBuffer>(context);
        throwIfError(made->setTexture(*this));
        s.frameBuffer = std::move(made);
    }
    return *s.frameBuffer;
}

PixelBuffer& Texture::getWritePixelBuffer() {
    TextureStorage& s = state();
    if (!s.writePixelBuffer) {
        auto made = std::make_unique<PixelBuffer>(context);
        // The write buffer is also made once; a failed create throws and leaves the slot empty for
        // a retry.
        throwIfError(made->create(this, PixelBufferWrite));
        s.writePixelBuffer = std::move(made);
    }
    return *s.writePixelBuffer;
}

PixelBuffer& Texture::getReadPixelBuffer() {
    TextureStorage& s = state();
    if (!s.readPixelBuffer) {
        auto made = std::make_unique<PixelBuffer>(context);
        // The read buffer is kept apart from the write buffer, so both can exist at once.
        throwIfError(made->create(this, PixelBufferRead));
        s.readPixelBuffer = std::move(made);
    }
    return *s.readPixelBuffer;
}

}  // namespace vandor
