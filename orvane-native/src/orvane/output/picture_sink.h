// Where the copy path's finished frames are shown: the window library's renderer in a window, a
// recording in the tests. One call per shown frame, oldest first.
#pragma once

#include <string>

#include "orvane/gpu/readback.h"

namespace orvane {

class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void show(const ReadbackImage& rows) = 0;
    // What shows the frames, for the start-up line.
    virtual std::string name() const { return "a picture sink"; }
    // Showing waits for the display.
    virtual bool vsync() const { return false; }
};

}  // namespace orvane
