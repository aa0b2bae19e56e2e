#include "memory.h"

#include "platform.h"

enum {
    HEADER = 64, /* the block's size, in front of it, keeping the alignment */
    KEPT_BLOCKS = 64,
    ROUNDING = 64 << 10, /* sizes in steps of 64 KiB, so that near sizes share blocks */
};

static struct {
    loops_mutex lock;
    char* memory[KEPT_BLOCKS];
    int count;
    int64_t bytes;
} kept;

static loops_once_flag kept_started = LOOPS_ONCE_INIT;

static void before_fork(void) { loops_mutex_lock(&kept.lock); }
static void after_fork_in_parent(void) { loops_mutex_unlock(&kept.lock); }
/* The kept blocks are the child's too; only the lock starts over. */
static void after_fork_in_child(void) { loops_mutex_init(&kept.lock); }

static void start(void) {
    loops_mutex_init(&kept.lock);
    loops_at_fork(before_fork, after_fork_in_parent, after_fork_in_child);
}

/* The kept blocks are held by the start of their allocation (where the size
   is), so that a leak checker sees them held. */
static int64_t size_of(const char* memory) { return *(const int64_t*)memory; }

void* loops_block_get(int64_t bytes) {
    if (bytes < 0 || bytes > INT64_MAX - HEADER - ROUNDING) return NULL;
    loops_once(&kept_started, start);
    loops_mutex_lock(&kept.lock);
    int best = -1;
    for (int k = 0; k < kept.count; ++k) {
        if (size_of(kept.memory[k]) >= bytes &&
            (best < 0 || size_of(kept.memory[k]) < size_of(kept.memory[best]))) {
            best = k;
        }
    }
    if (best >= 0) {
        char* memory = kept.memory[best];
        kept.memory[best] = kept.memory[--kept.count];
        kept.bytes -= size_of(memory);
        loops_mutex_unlock(&kept.lock);
        return memory + HEADER;
    }
    loops_mutex_unlock(&kept.lock);
    const int64_t size = (bytes + ROUNDING - 1) / ROUNDING * ROUNDING;
    if ((uint64_t)size + HEADER > SIZE_MAX) return NULL;
    char* memory = loops_allocate((size_t)(size + HEADER));
    if (memory == NULL) return NULL;
    *(int64_t*)memory = size;
    return memory + HEADER;
}

void loops_block_put(void* block) {
    if (block == NULL) return;
    char* memory = (char*)block - HEADER;
    const int64_t size = size_of(memory);
    loops_mutex_lock(&kept.lock);
    if (kept.count < KEPT_BLOCKS && kept.bytes + size <= LOOPS_KEPT_BYTES) {
        kept.memory[kept.count++] = memory;
        kept.bytes += size;
        memory = NULL;
    }
    loops_mutex_unlock(&kept.lock);
    if (memory != NULL) loops_release(memory);
}
