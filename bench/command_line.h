// The Windows benchmarks' command lines: options of the form KEY=VALUE, and
// one refusal for anything else.
#ifndef PLOVRIN_BENCH_COMMAND_LINE_H
#define PLOVRIN_BENCH_COMMAND_LINE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plovrin_bench {

// The value in `argument` when it is `key` followed by "=", otherwise null.
inline const char* option_value(const char* argument, const char* key) {
    const std::size_t n = std::strlen(key);
    return std::strncmp(argument, key, n) == 0 && argument[n] == '=' ? argument + n + 1 : nullptr;
}

[[noreturn]] inline void refuse(const char* program, const char* argument) {
    std::fprintf(stderr, "%s: unknown or malformed argument \"%s\"\n", program, argument);
    std::exit(2);
}

}  // namespace plovrin_bench

#endif  // PLOVRIN_BENCH_COMMAND_LINE_H
