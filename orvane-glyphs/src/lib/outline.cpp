// The outline collector: font outline events to closed quadratic contours in em units.
#include "orvane-glyphs/src/lib/outline.h"
