// The band builder: a glyph's curves indexed by bands and appended to the glyph store.
#include "orvane-glyphs/src/lib/bands.h"
