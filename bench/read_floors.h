// The reads that the benchmarks' floors time: every byte of a buffer ORed
// together, in one plain pass or as a few streams side by side, in
// full-width loads (AVX2 where the processor has it). The library's
// benchmarks and the loop library's share them.
#ifndef PLOVRIN_BENCH_READ_FLOORS_H
#define PLOVRIN_BENCH_READ_FLOORS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plovrin_bench {

// Bitwise OR of every word, with eight independent accumulators: one
// sequential pass, in full-width loads (AVX2 where the processor has it).
// The same bytes read as a few streams side by side can take less time, as
// the walks' read-ahead shows; the floor is the plain single pass.
template <class Word>
[[gnu::always_inline]] inline std::uint64_t or_words(const char* c, std::size_t bytes) {
    Word acc[8] = {};
    std::size_t i = 0;
    for (; i + 8 * sizeof(Word) <= bytes; i += 8 * sizeof(Word)) {
        for (int k = 0; k < 8; ++k) {
            Word v;
            std::memcpy(&v, c + i + k * sizeof(Word), sizeof v);
            acc[k] |= v;
        }
    }
    std::uint64_t r = 0;
    for (; i < bytes; ++i) r |= static_cast<unsigned char>(c[i]);
    for (int k = 1; k < 8; ++k) acc[0] |= acc[k];
    for (std::size_t k = 0; k < sizeof(Word) / sizeof(std::uint64_t); ++k) r |= acc[0][k];
    return r;
}

using u64x2 = std::uint64_t __attribute__((vector_size(16)));
using u64x4 = std::uint64_t __attribute__((vector_size(32)));

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("avx2")]] inline std::uint64_t read_words_avx2(const void* p,
                                                                            std::size_t bytes) {
    return or_words<u64x4>(static_cast<const char*>(p), bytes);
}
#endif

[[gnu::noinline]] inline std::uint64_t read_words(const void* p, std::size_t bytes) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return read_words_avx2(p, bytes);
#endif
    return or_words<u64x2>(static_cast<const char*>(p), bytes);
}

// The bytes as `streams` equal parts read side by side, one 64-byte line of
// each part in turn (the part's tail, under a line, at the end).
template <int Streams, class Word>
[[gnu::always_inline]] inline std::uint64_t or_streams(const char* c, std::size_t bytes) {
    constexpr std::size_t line = 64, per_line = line / sizeof(Word);
    const std::size_t part = bytes / Streams / line * line;
    Word acc[Streams] = {};
    for (std::size_t i = 0; i < part; i += line) {
        for (int s = 0; s < Streams; ++s) {
            for (std::size_t k = 0; k < per_line; ++k) {
                Word v;
                std::memcpy(&v, c + s * part + i + k * sizeof(Word), sizeof v);
                acc[s] |= v;
            }
        }
    }
    std::uint64_t r = or_words<Word>(c + Streams * part, bytes - Streams * part);
    for (int s = 0; s < Streams; ++s) {
        for (std::size_t k = 0; k < sizeof(Word) / sizeof(std::uint64_t); ++k) r |= acc[s][k];
    }
    return r;
}

template <int Streams>
[[gnu::noinline]] inline std::uint64_t read_streams_sse(const void* p, std::size_t bytes) {
    return or_streams<Streams, u64x2>(static_cast<const char*>(p), bytes);
}

#if defined(__x86_64__)
template <int Streams>
[[gnu::noinline, gnu::target("avx2")]] inline std::uint64_t read_streams_avx2(const void* p,
                                                                              std::size_t bytes) {
    return or_streams<Streams, u64x4>(static_cast<const char*>(p), bytes);
}
#endif

template <int Streams>
std::uint64_t read_streams(const void* p, std::size_t bytes) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return read_streams_avx2<Streams>(p, bytes);
#endif
    return read_streams_sse<Streams>(p, bytes);
}

using read_fn = std::uint64_t (*)(const void*, std::size_t);
constexpr read_fn stream_readers[] = {read_streams<1>, read_streams<2>, read_streams<4>,
                                      read_streams<8>, read_streams<16>};

}  // namespace plovrin_bench

#endif
