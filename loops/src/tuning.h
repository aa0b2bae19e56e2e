/* The numbers that cut work into pieces and choose the threads. Apart from
 * loops.h so that tests (in C++) can change them.
 */
#ifndef PLOVRIN_LOOPS_TUNING_H
#define PLOVRIN_LOOPS_TUNING_H

#include <stdint.h>

/* Measured on the machine the library was tuned on (loops/README.md says
   how). Tests change them to cut small tables into many pieces. */
struct loops_tuning {
    /* Doubles in one thread's copy of a piece: small enough to be read back
       from the core's own cache by the routine. */
    int64_t block_elements;
    /* Values of a piece at the least, where pieces are cut shorter so that
       threads have enough of them: each call costs as much as this many
       values take to compute, whatever its length. */
    int64_t least_piece_elements;
    /* Pieces wanted per thread: threads finish within about one piece of
       each other. */
    int64_t pieces_per_thread;
    /* Work (values the routine reads, one per variable per result) that
       each thread of a call has at the least: a helper wakes some 30
       microseconds after it is called for, and below this share it costs
       more than it saves. */
    int64_t work_per_thread;
    /* The routine's one call on a table already in its layout does the work
       of about this many threads copying pieces for it: such a table takes
       this many times the work before threads are used. */
    int64_t direct_advantage;
    /* Query rows that share one copy of a piece of the table, at the least. */
    int64_t least_group_queries;
    /* Reference rows in one block of the pairs inside a group of rows: each
       wastes up to this many results on pairs it does not need. */
    int64_t triangle_rows;
    /* Bytes of a thread's own part of a selection (its candidates for every
       query) at the most; larger parts are not made and the threads take
       into the selection under its locks. */
    int64_t part_bytes;
    /* A table that goes to the routine in one call when the host may stop
       the call has at most this many values: the stop is seen between
       pieces, and one call is one piece. */
    int64_t direct_stoppable_elements;
};
extern struct loops_tuning loops_tuning;

#endif
