// errno as C runtimes come and go in a host's process. The runtimes come in
// with plugins (errno_plugin.c, one DLL per runtime, as hosts load plugins
// built with other runtimes than their own) and leave with them: loaded
// after the first NaN call, freed and loaded again between calls, loaded
// and freed by one thread while others call, and mapped but not started
// yet, or shut down already, when a DLL's start-up or shut-down code calls.
// ctest runs each test in a process of its own, where msvcrt.dll, this
// program's own runtime, is the one runtime loaded at the start; in a run of
// the whole program the tests that need the others unloaded skip.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/library.h"
#include "windows/pe_file.h"

namespace {

struct PluginFile {
    std::string runtime;  // the runtime DLL it is built with
    std::string file;
};

// "runtime=plugin,..." from the build (tests/windows/CMakeLists.txt).
std::vector<PluginFile> plugin_files() {
    std::vector<PluginFile> out;
    std::stringstream list(PLOVRIN_ERRNO_PLUGINS);
    for (std::string item; std::getline(list, item, ',');) {
        const std::size_t eq = item.find('=');
        out.push_back({item.substr(0, eq), item.substr(eq + 1)});
    }
    return out;
}

bool is_loaded(const std::string& dll) { return GetModuleHandleA(dll.c_str()) != nullptr; }

// The plugins whose runtime is not loaded yet, so that loading the plugin
// loads it and freeing the plugin unloads it.
std::vector<PluginFile> plugins_bringing_their_runtime() {
    std::vector<PluginFile> out;
    for (const PluginFile& p : plugin_files()) {
        if (!is_loaded(p.runtime)) out.push_back(p);
    }
    return out;
}

using errno_location_fn = int* (*)();

struct Plugin {
    HMODULE module = nullptr;
    errno_location_fn errno_location = nullptr;
    void (*nan_call)() = nullptr;
};

template <class F>
F function(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads a plugin and checks that its errno is its runtime's on this thread.
Plugin load(const PluginFile& p) {
    Plugin out;
    out.module = LoadLibraryA(p.file.c_str());
    EXPECT_NE(out.module, nullptr) << p.file << ": error " << GetLastError();
    if (out.module == nullptr) return {};
    out.errno_location = function<errno_location_fn>(out.module, "plugin_errno_location");
    out.nan_call = function<void (*)()>(out.module, "plugin_nan_call");
    const HMODULE runtime = GetModuleHandleA(p.runtime.c_str());
    EXPECT_NE(runtime, nullptr) << p.file << " did not load " << p.runtime;
    if (runtime == nullptr || out.errno_location == nullptr || out.nan_call == nullptr) return {};
    EXPECT_EQ(out.errno_location(), function<errno_location_fn>(runtime, "_errno")())
        << p.file << " does not keep its errno in " << p.runtime;
    return out;
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// This program's own NaN Euclidean call; true when the result has the bits
// of the payload-free quiet NaN.
bool nan_call() {
    const std::int32_t nobs = 2, nvar = 1, mode = PLOVRIN_METRIC_MODE, metric = PLOVRIN_EUCLIDEAN;
    const double data[2] = {0.0, nan};
    double dissim = 0;
    plovrin_test::cldaisy()(&nobs, &nvar, data, nullptr, nullptr, nullptr, &mode, nullptr, &metric,
                            nullptr, &dissim);
    std::uint64_t bits;
    std::memcpy(&bits, &dissim, sizeof bits);
    return bits == 0x7FF8000000000000u;
}

// A value the library has no reason to produce.
constexpr int earlier = 1000;

TEST(CRuntimeLifetime, APluginsRuntimeGetsEdomFromTheHostsCallsAndTheHostsFromThePlugins) {
    const std::vector<PluginFile> files = plugin_files();
    ASSERT_EQ(files.size(), 7u);
    std::vector<Plugin> plugins;
    for (const PluginFile& f : files) plugins.push_back(load(f));
    ASSERT_FALSE(HasFailure());
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        for (const Plugin& p : plugins) *p.errno_location() = earlier;
        ASSERT_TRUE(nan_call());
        for (std::size_t j = 0; j < plugins.size(); ++j) {
            EXPECT_EQ(*plugins[j].errno_location(), EDOM)
                << "host's call, read through " << files[j].runtime;
        }
        for (const Plugin& p : plugins) *p.errno_location() = earlier;
        errno = earlier;
        plugins[i].nan_call();
        EXPECT_EQ(errno, EDOM) << "call from the plugin built with " << files[i].runtime
                               << ", read by the host";
        for (std::size_t j = 0; j < plugins.size(); ++j) {
            EXPECT_EQ(*plugins[j].errno_location(), EDOM)
                << "call from the plugin built with " << files[i].runtime << ", read through "
                << files[j].runtime;
        }
    }
    for (const Plugin& p : plugins) FreeLibrary(p.module);
}

TEST(CRuntimeLifetime, ARuntimeLoadedAfterACallOrLoadedAgainGetsEdomFromTheNext) {
    const std::vector<PluginFile> files = plugins_bringing_their_runtime();
    if (files.size() != 6u) GTEST_SKIP() << "needs every runtime but msvcrt.dll unloaded";
    ASSERT_TRUE(nan_call());
    for (const PluginFile& f : files) {
        for (const char* time : {"first", "again"}) {
            const Plugin p = load(f);
            ASSERT_NE(p.module, nullptr);
            *p.errno_location() = earlier;
            errno = earlier;
            ASSERT_TRUE(nan_call());
            EXPECT_EQ(*p.errno_location(), EDOM) << f.runtime << ", loaded " << time;
            EXPECT_EQ(errno, EDOM);
            FreeLibrary(p.module);
            ASSERT_FALSE(is_loaded(f.runtime)) << "freeing " << f.file << " left it loaded";
            errno = earlier;
            ASSERT_TRUE(nan_call()) << "after " << f.runtime << " was unloaded";
            EXPECT_EQ(errno, EDOM);
        }
    }
}

// Calling threads check every result and their own errno while one thread
// loads and frees plugins, mapping and unmapping their runtimes, and checks
// that a runtime it has just loaded gets EDOM from its own calls. The
// library holds no reference to a runtime, so freeing the plugin unloads its
// runtime then and there, never later inside another thread's call.
TEST(CRuntimeLifetime, CallsOnManyThreadsWhileAnotherLoadsAndFreesRuntimes) {
    const std::vector<PluginFile> files = plugins_bringing_their_runtime();
    if (files.size() != 6u) GTEST_SKIP() << "needs every runtime but msvcrt.dll unloaded";
    constexpr int callers = 6, rounds = 15;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                errno = earlier;
                if (!nan_call() || errno != EDOM) wrong.fetch_add(1);
                calls.fetch_add(1);
            }
        });
    }
    int loads = 0, unloads = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const PluginFile& f : files) {
            const Plugin p = load(f);
            if (p.module == nullptr) break;
            ++loads;
            *p.errno_location() = earlier;
            EXPECT_TRUE(nan_call());
            EXPECT_EQ(*p.errno_location(), EDOM) << f.runtime << ", round " << round;
            FreeLibrary(p.module);
            unloads += is_loaded(f.runtime) ? 0 : 1;
        }
    }
    stop.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(loads, rounds * static_cast<int>(files.size()));
    EXPECT_EQ(unloads, loads);
    EXPECT_GT(calls.load(), loads) << "the callers barely ran";
    EXPECT_EQ(wrong.load(), 0) << "of " << calls.load() << " calls";
}

std::string folder_of_this_program() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

TEST(CRuntimeLifetime, ARuntimeNotStartedYetOrShutDownAlreadyIsLeftAlone) {
    const PluginFile plugin{"msvcr100.dll", "errno_plugin_msvcr100.dll"};
    if (is_loaded(plugin.runtime)) GTEST_SKIP() << "needs " << plugin.runtime << " unloaded";
    // The import order that makes the caller start first and shut down last
    // (errno_early_bundle.c).
    const plovrin_test::PeFile bundle_file =
        plovrin_test::read_pe_file(folder_of_this_program() + "errno_early_bundle.dll");
    ASSERT_EQ(bundle_file.imports.size(), 2u);
    ASSERT_EQ(bundle_file.imports[0].dll_name, "errno_early_caller.dll");
    ASSERT_EQ(bundle_file.imports[1].dll_name, plugin.file);

    const HMODULE bundle = LoadLibraryA("errno_early_bundle.dll");
    ASSERT_NE(bundle, nullptr) << "the start-up call failed the load: error " << GetLastError();
    const HMODULE caller = GetModuleHandleA("errno_early_caller.dll");
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(*reinterpret_cast<int*>(GetProcAddress(caller, "startup_call_returned")), 1);

    // Started now, the runtime gets EDOM like any other.
    const Plugin p = load(plugin);
    ASSERT_NE(p.module, nullptr);
    *p.errno_location() = earlier;
    ASSERT_TRUE(nan_call());
    EXPECT_EQ(*p.errno_location(), EDOM);
    FreeLibrary(p.module);

    int shutdown_call_returned = 0;
    function<void (*)(int*)>(caller, "report_shutdown_call_to")(&shutdown_call_returned);
    FreeLibrary(bundle);
    EXPECT_FALSE(is_loaded("errno_early_caller.dll"));
    EXPECT_FALSE(is_loaded(plugin.runtime));
    EXPECT_EQ(shutdown_call_returned, 1);
}

}  // namespace
