// Opens FFmpeg's libraries by the sonames of the headers this was built with, so the structures the
// films read and write have the layout the libraries expect.
#include "orvane/film/ffmpeg.h"

#include <dlfcn.h>

#include <string>

extern "C" {
#include <libavutil/macros.h>
}

namespace orvane {

namespace {

struct Library {
    const char* soname;
    void* handle = nullptr;
};

// In the order they depend on each other, so a missing one is named before those that need it.
struct Libraries {
    Library avutil{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
    Library swscale{"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};
    Library swresample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
    Library avcodec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
    Library avformat{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
};

Result<const Ffmpeg*> load() {
    static Libraries libraries;
    for (Library* library : {&libraries.avutil, &libraries.swscale, &libraries.swresample, &libraries.avcodec, &libraries.avformat}) {
        library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (!library->handle) return fail(std::string("films need FFmpeg's libraries: ") + dlerror());
    }
    static Ffmpeg functions;
#define ORVANE_FFMPEG_RESOLVE(library, name)                                                             \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(libraries.library.handle, #name)); \
    if (!functions.name)                                                                                 \
        return fail(std::string("films need FFmpeg's libraries: ") + libraries.library.soname + " has no " #name);
    ORVANE_FFMPEG_FUNCTIONS(ORVANE_FFMPEG_RESOLVE)
#undef ORVANE_FFMPEG_RESOLVE
    return &functions;
}

}  // namespace

Result<const Ffmpeg*> ffmpeg() {
    static const Result<const Ffmpeg*> loaded = load();
    return loaded;
}

std::string av_message(const Ffmpeg& ff, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace orvane
