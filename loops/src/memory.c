#include "memory.h"

#include "platform.h"

enum {
    HEADER = 64, /* the block's size, in front of it, keeping the alignment */
    KEPT_BLOCKS = 64,
    ROUNDING = 64 << 10, /* sizes in steps of 64 KiB, so that near sizes share blocks */
};
static const int64_t KEPT_BYTES = INT64_C(32) << 20;

static struct {
    loops_mutex lock;
    char* block[KEPT_BLOCKS];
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

static int64_t size_of(const char* block) { return *(const int64_t*)(block - HEADER); }

void* loops_block_get(int64_t bytes) {
    if (bytes < 0 || bytes > INT64_MAX - HEADER - ROUNDING) return NULL;
    loops_once(&kept_started, start);
    loops_mutex_lock(&kept.lock);
    int best = -1;
    for (int k = 0; k < kept.count; ++k) {
        if (size_of(kept.block[k]) >= bytes &&
            (best < 0 || size_of(kept.block[k]) < size_of(kept.block[best]))) {
            best = k;
        }
    }
    if (best >= 0) {
        char* block = kept.block[best];
        kept.block[best] = kept.block[--kept.count];
        kept.bytes -= size_of(block);
        loops_mutex_unlock(&kept.lock);
        return block;
    }
    loops_mutex_unlock(&kept.lock);
    const int64_t size = (bytes + ROUNDING - 1) / ROUNDING * ROUNDING;
    if ((uint64_t)size + HEADER > SIZE_MAX) return NULL;
    char* memory = loops_allocate((size_t)(size + HEADER));
    if (memory == NULL) return NULL;
    *(int64_t*)memory = size;
    return memory + HEADER;
}

void loops_block_put(void* p) {
    if (p == NULL) return;
    char* block = p;
    const int64_t size = size_of(block);
    loops_mutex_lock(&kept.lock);
    if (kept.count < KEPT_BLOCKS && kept.bytes + size <= KEPT_BYTES) {
        kept.block[kept.count++] = block;
        kept.bytes += size;
        block = NULL;
    }
    loops_mutex_unlock(&kept.lock);
    if (block != NULL) loops_release(block - HEADER);
}
