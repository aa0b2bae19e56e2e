// Runs the tool in a child under limits on its resources (address space,
// stack), its standard input written piece by piece through a pipe and its
// standard output read line by line as it comes, so that neither side ever
// holds the whole of either.
#ifndef PLOVRIN_TOOLS_TESTS_SUPPORT_LIMITED_RUN_H
#define PLOVRIN_TOOLS_TESTS_SUPPORT_LIMITED_RUN_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Limits {
    std::uint64_t address_space = std::uint64_t{256} << 20;
    std::uint64_t stack = 0;  // 0: as it is
};

struct LimitedRun {
    int status = -1;
    std::uint64_t written = 0, lines = 0, wrong = 0;
    std::string err, first_wrong;
};

// `input` gives the next piece of standard input (false at the end);
// `check` is given every output line with its number (from 1) and says
// whether it is right.
LimitedRun run_limited(const std::vector<std::string>& args, const Limits& limits,
                       const std::function<bool(std::string& piece)>& input,
                       const std::function<bool(std::uint64_t n, std::string_view line)>& check);

// Input that is `block` again and again, until at least `bytes` are written.
std::function<bool(std::string&)> repeated(const std::string& block, std::uint64_t bytes);

#endif
