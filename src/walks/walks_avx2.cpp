// The fast walks compiled for AVX2 (no FMA: the build never enables it).
// Only dispatch/walk_choice.cpp decides whether they run.
#define PLOVRIN_FAST_NAMESPACE avx2
#include "walks/walk_body.h"
