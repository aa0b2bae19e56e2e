// The walks cldaisy_ calls: the fastest copy of the fast walks that the
// processor supports (walk_choice.cpp chooses). Where the library carries one
// copy only, they are that copy.
#ifndef PLOVRIN_DISPATCH_WALK_CHOICE_H
#define PLOVRIN_DISPATCH_WALK_CHOICE_H

#include "walks/walks.h"

namespace plovrin {

#if defined(PLOVRIN_HAVE_AVX2_WALKS)
metric_walk_fn metric_walk;
mixed_walk_fn mixed_walk;
#else
using baseline::metric_walk;
using baseline::mixed_walk;
#endif

}  // namespace plovrin

#endif  // PLOVRIN_DISPATCH_WALK_CHOICE_H
