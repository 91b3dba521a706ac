// The grab's rows of `Look`.
#include "src/scene/grab_state.h"

namespace squelm {

GrabRows grab_rows(const GrabState& grab, bool interactive) {
    if (!interactive) return {};
    return {
        .grab = {grab.grab_point.x, grab.grab_point.y, grab.grab_point.z, kGrabRadius},
        .pull = {grab.pull.x, grab.pull.y, grab.pull.z, grab.heat},
    };
}

}  // namespace squelm
