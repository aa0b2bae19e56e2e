/* Working memory kept between calls.
 *
 * Fresh memory costs a page fault per 4 KiB the first time it is touched, as
 * much as a short call computes, and the C library gives large blocks back
 * to the system when they are freed. So the blocks a call works in (its
 * threads' copies, a direct call's results) are kept when it gives them
 * back, up to LOOPS_KEPT_BYTES in all, for the calls after it.
 */
#ifndef PLOVRIN_LOOPS_MEMORY_H
#define PLOVRIN_LOOPS_MEMORY_H

#include <stdint.h>

/* The most bytes kept in all. */
#define LOOPS_KEPT_BYTES (INT64_C(32) << 20)

/* A block of at least `bytes`, aligned to a cache line; NULL when there is
   no memory. */
void* loops_block_get(int64_t bytes);
/* Gives a block back (NULL is allowed). */
void loops_block_put(void* block);

#endif
