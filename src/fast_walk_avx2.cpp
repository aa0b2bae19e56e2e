// The fast walks compiled for AVX2 (no FMA: the build never enables it).
// Only instruction_set_dispatch decides whether they run.
#define PLOVRIN_FAST_NAMESPACE avx2
#include "fast_walk_body.h"
