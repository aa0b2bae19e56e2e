// The fast walks for every target, with no instruction set beyond the
// compiler's default.
#define PLOVRIN_FAST_NAMESPACE baseline
#include "walks/walk_body.h"
