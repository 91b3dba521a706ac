// The cursor the window shows for the application's request and the overlay's hovered link.
#include <gtest/gtest.h>

#include "orvane/window/cursors.h"

namespace orvane {
namespace {

TEST(CursorRule, PointingHandOverLinksUnlessTheApplicationHidesTheCursor) {
    struct Case {
        Cursor requested;
        bool over_link;
        Cursor shown;
    };
    const Case cases[] = {
        {Cursor::Grab, false, Cursor::Grab},
        {Cursor::Grab, true, Cursor::Pointer},
        {Cursor::Grabbing, true, Cursor::Pointer},
        {Cursor::Default, true, Cursor::Pointer},
        {Cursor::None, false, Cursor::None},
        {Cursor::None, true, Cursor::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_cursor(c.requested, c.over_link), c.shown)
            << static_cast<int>(c.requested) << (c.over_link ? " over a link" : "");
    }
}

}  // namespace
}  // namespace orvane
