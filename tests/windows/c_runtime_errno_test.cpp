// errno in a process with several C runtimes loaded at once, read the way a
// host that looks a runtime up by name reads it: GetProcAddress(_errno). A
// NaN Euclidean result sets EDOM in every runtime of the process, on the
// calling thread only; every other call leaves each runtime's errno as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/library.h"

namespace {

using errno_location_fn = int* (*)();

// One C runtime found in this process. The errno_location pointer stays usable because nothing
// here frees the module, and it is not null, since runtimes() drops a module without _errno. It
// returns the calling thread's errno address, so it has to be called again on each thread.
struct Runtime {
    std::string name;
    errno_location_fn errno_location;
};

// The order matters: expected_names() and runtimes() both follow it, and the first test compares
// the two lists element by element.
const char* const release_runtimes[] = {"ucrtbase.dll", "msvcrt.dll",  "msvcr120.dll", "msvcr110.dll",
                                        "msvcr100.dll", "msvcr90.dll", "msvcr80.dll"};
#if defined(PLOVRIN_DEBUG_NAMED_RUNTIMES)
// Release runtimes under the debug runtimes' names (see CMakeLists.txt).
const char* const debug_runtimes[] = {"ucrtbased.dll", "msvcr120d.dll", "msvcr110d.dll",
                                      "msvcr100d.dll", "msvcr90d.dll",  "msvcr80d.dll"};
#endif

std::string folder_of_this_program() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p(path, n);
    // Keeps the trailing separator, so a file name can be appended directly. With no separator in
    // the path, npos + 1 wraps to 0 and the result is empty.
    return p.substr(0, p.find_last_of("\\/") + 1);
}

std::vector<std::string> expected_names() {
    std::vector<std::string> names(std::begin(release_runtimes), std::end(release_runtimes));
#if defined(PLOVRIN_DEBUG_NAMED_RUNTIMES)
    names.insert(names.end(), std::begin(debug_runtimes), std::end(debug_runtimes));
#endif
    return names;
}

// The C runtimes a 64-bit host can be built with that this system has:
// loaded here by this test, since this program itself uses msvcrt.dll only.
const std::vector<Runtime>& runtimes() {
    // Built once, on the first call, so a runtime's index stays the same for the whole process and
    // can stand for that runtime in earlier_value() and errno_values().
    static const std::vector<Runtime> loaded = [] {
        std::vector<std::pair<std::string, std::string>> files;  // name, what to load
        for (const char* name : release_runtimes) files.emplace_back(name, name);
#if defined(PLOVRIN_DEBUG_NAMED_RUNTIMES)
        for (const char* name : debug_runtimes) {
            files.emplace_back(name, folder_of_this_program() + "debug-named\\" + name);
        }
#endif
        std::vector<Runtime> out;
        for (const auto& [name, file] : files) {
            HMODULE module = LoadLibraryA(file.c_str());
            // A runtime this system lacks is passed over here; TheSystemsRuntimesAreLoaded then
            // fails because its name is missing.
            if (module == nullptr) continue;
            auto location = reinterpret_cast<errno_location_fn>(
                reinterpret_cast<void*>(GetProcAddress(module, "_errno")));
            if (location != nullptr) out.push_back({name, location});
        }
        return out;
    }();
    return loaded;
}

// A value per runtime that the library has no reason to produce.
int earlier_value(std::size_t runtime) { return 1000 + static_cast<int>(runtime); }

// Writes the calling thread's errno in each runtime, a different number for each: 1000 for the
// first, 1001 for the second. An errno swapped between runtimes would therefore show.
void set_earlier_values() {
    for (std::size_t r = 0; r < runtimes().size(); ++r) {
        *runtimes()[r].errno_location() = earlier_value(r);
    }
}

std::vector<int> errno_values() {
    std::vector<int> out;
    for (const Runtime& r : runtimes()) out.push_back(*r.errno_location());
    return out;
}

// One row of the test table. The data holds nobs * nvar cells, with the cell of observation i in
// variable j, both from 0, at i + j * nobs.
struct Call {
    const char* name;
    std::int32_t nobs, nvar, mode, metric;
    std::vector<double> data;  // column-major
    bool sets_edom;
};

void run(const Call& c) {
    // At least one element even for nvar 0, so that types[0] below exists.
    const std::vector<double> weights(static_cast<std::size_t>(std::max(c.nvar, 1)), 1.0);
    std::vector<std::int32_t> types(weights.size(), 4);
    types[0] = 3;
    // One result for each observation after the first; a single observation still gets a
    // one-element buffer.
    std::vector<double> dissim(static_cast<std::size_t>(std::max(c.nobs - 1, 1)));
    plovrin_test::cldaisy()(&c.nobs, &c.nvar, c.data.data(), nullptr, weights.data(), nullptr,
                            &c.mode, types.data(), &c.metric, nullptr, dissim.data());
}

std::vector<double> grid(std::int32_t nobs, std::int32_t nvar) {
    std::vector<double> d(static_cast<std::size_t>(nobs) * static_cast<std::size_t>(nvar));
    // Finite values from 0 to 12, so a NaN or infinity comes only from a cell the caller replaces.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<double>((i * 7) % 13);
    return d;
}

// Takes the vector by value, so the change is made to a copy; the index must be below its size.
std::vector<double> with(std::vector<double> d, std::size_t at, double value) {
    d[at] = value;
    return d;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

std::vector<Call> calls() {
    // With 300 rows, index 600 is variable 2 of the reference row, 1000 is row 100 of variable 3,
    // and 10 is row 10 of variable 0, the one run() gives type 3.
    return {
        {"Euclidean, NaN cell, two observations", 2, 1, 0, 1, {0.0, nan}, true},
        {"Euclidean, NaN in the reference, long walk", 300, 6, 0, 1, with(grid(300, 6), 600, nan),
         true},
        {"Euclidean, infinities meet", 3, 1, 0, 1, {inf, 1.0, inf}, true},
        {"Euclidean, no NaN, long walk", 300, 6, 0, 1, grid(300, 6), false},
        {"Euclidean, infinite result", 3, 1, 0, 1, {0.0, inf, 1.0}, false},
        {"Manhattan, NaN cell, long walk", 300, 6, 0, 2, with(grid(300, 6), 1000, nan), false},
        {"Manhattan, infinities meet", 3, 1, 0, 2, {inf, 1.0, inf}, false},
        {"mixed, NaN quantitative cell", 300, 6, 1, 1, with(grid(300, 6), 1000, nan), false},
        {"mixed, NaN nominal cell", 300, 6, 1, 1, with(grid(300, 6), 10, nan), false},
        {"one observation", 1, 1, 0, 1, {nan}, false},
        {"no variables", 5, 0, 0, 1, {nan}, false},
    };
}

TEST(CRuntimeErrno, TheSystemsRuntimesAreLoaded) {
    std::vector<std::string> names;
    for (const Runtime& r : runtimes()) names.push_back(r.name);
    EXPECT_EQ(names, expected_names());
}

TEST(CRuntimeErrno, OnlyANanEuclideanResultSetsEdomInEveryRuntime) {
    ASSERT_FALSE(runtimes().empty());
    for (const Call& c : calls()) {
        // Needed before each call, or the EDOM left by one row would be read as the result of the
        // next.
        set_earlier_values();
        run(c);
        // All values are read before any check runs, so the test framework's own work cannot
        // change them first.
        const std::vector<int> seen = errno_values();
        for (std::size_t r = 0; r < runtimes().size(); ++r) {
            EXPECT_EQ(seen[r], c.sets_edom ? EDOM : earlier_value(r))
                << c.name << ", " << runtimes()[r].name;
        }
    }
}

TEST(CRuntimeErrno, ANanCallOnAnotherThreadSetsThatThreadsErrnoOnly) {
    ASSERT_FALSE(runtimes().empty());
    set_earlier_values();
    std::vector<int> on_thread;
    std::thread([&] {
        // A new thread has its own errno in each runtime; clearing it means an EDOM read
        // afterwards came from this call.
        for (const Runtime& r : runtimes()) *r.errno_location() = 0;
        run(calls()[0]);
        on_thread = errno_values();
    }).join();
    // Read after the join, so the other thread's call is over and on_thread is complete.
    const std::vector<int> here = errno_values();
    for (std::size_t r = 0; r < runtimes().size(); ++r) {
        EXPECT_EQ(on_thread[r], EDOM) << runtimes()[r].name;
        EXPECT_EQ(here[r], earlier_value(r)) << runtimes()[r].name;
    }
}

}  // namespace
