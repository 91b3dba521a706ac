// The stop signals of a host that draws into the desktop's windows (the screen saver, the
// wallpaper): SIGTERM, SIGINT and SIGHUP end the process at once with status 0, from a thread of
// their own, however long the frame under way takes.
#pragma once

namespace orvane {

// Blocks the three signals in the calling thread (and every thread it starts afterwards) and starts
// the thread that waits for them. Call before starting any other thread.
void end_on_stop_signals();

}  // namespace orvane
