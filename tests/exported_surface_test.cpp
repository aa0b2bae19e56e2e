// The built library's exported surface, read from the files themselves: one
// unversioned function symbol, dependencies on the C library alone, no code
// that runs on load or unload, and no writable data of the library's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/elf_file.h"

namespace {

using namespace plovrin_test;

#if defined(PLOVRIN_TEST_SANITIZED)
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would go on.
#define SKIP_IN_SANITIZER_BUILD() \
    GTEST_SKIP() << "sanitizer runtimes add dependencies, constructors and data by design"
#else
// An expression without effect, so that the semicolon after the macro still ends a valid
// statement.
#define SKIP_IN_SANITIZER_BUILD() (void)0
#endif

// Empty parts are dropped, so a doubled or trailing separator does no harm: "a||b|" gives a and b.
std::vector<std::string> split(const std::string& list, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char ch : list) {
        if (ch == separator) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    // The last part has no separator after it and is added here.
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    // compare() cuts the range at the end of s, so a string shorter than the prefix is simply
    // unequal.
    return s.compare(0, prefix.size(), prefix) == 0;
}

class ExportedSurface : public testing::Test {
  protected:
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can rely
    // on a file that was read without error.
    void SetUp() override {
        SKIP_IN_SANITIZER_BUILD();
        ASSERT_EQ(library.error(), "");
    }
    const ElfFile library{PLOVRIN_LIBRARY_FILE};
};

TEST_F(ExportedSurface, ExactlyOneDefinedSymbolCldaisy) {
    std::vector<ElfSymbol> defined;
    std::string names;
    for (const ElfSymbol& s : library.dynamic_symbols()) {
        // The comma joins both actions into the one statement the if governs; names only feeds the
        // failure message.
        if (s.defined) defined.push_back(s), names += " " + s.name;
    }
    // Fatal, because the checks below index defined[0].
    ASSERT_EQ(defined.size(), 1u) << "defined:" << names;
    EXPECT_EQ(defined[0].name, "cldaisy_");
    EXPECT_EQ(defined[0].type, elf::kFunction);
    EXPECT_EQ(defined[0].binding, elf::kGlobal);
    EXPECT_EQ(defined[0].version, elf::kUnversioned);
}

TEST_F(ExportedSurface, OnlyErrnoIsImported) {
    std::set<std::string> undefined;
    for (const ElfSymbol& s : library.dynamic_symbols()) {
        if (!s.defined) undefined.insert(s.name);
    }
    // No allocator, no output, no math library: errno's accessor alone.
    EXPECT_EQ(undefined, std::set<std::string>{"__errno_location"});
}

TEST_F(ExportedSurface, NeedsOnlyTheCLibraryAndHasASoname) {
    std::vector<std::string> needed;
    std::string soname;
    for (const ElfDynamicEntry& e : library.dynamic_entries()) {
        if (e.tag == elf::kNeeded) needed.push_back(e.text);
        if (e.tag == elf::kSoname) soname = e.text;
    }
    // Without this check an empty list would pass the loop below unnoticed.
    EXPECT_FALSE(needed.empty());
    for (const std::string& n : needed) {
        // The dot at the end of each prefix matters: libc.so.6 passes, while libcrypt.so.1 does
        // not. A missing soname stays empty and fails the check after the loop.
        EXPECT_TRUE(starts_with(n, "libc.so.") || starts_with(n, "libm.so.")) << n;
    }
    EXPECT_TRUE(starts_with(soname, "libplovrin.so.")) << "soname '" << soname << "'";
}

TEST_F(ExportedSurface, NothingRunsOnLoadOrUnload) {
    const struct {
        std::int64_t tag;
        const char* name;
    } forbidden[] = {{elf::kInit, "DT_INIT"},
                     {elf::kFini, "DT_FINI"},
                     {elf::kInitArray, "DT_INIT_ARRAY"},
                     {elf::kFiniArray, "DT_FINI_ARRAY"},
                     {elf::kPreinitArray, "DT_PREINIT_ARRAY"}};
    const std::vector<ElfDynamicEntry> entries = library.dynamic_entries();
    // A file whose dynamic entries could not be listed would otherwise pass, as the loop would
    // have nothing to reject.
    ASSERT_FALSE(entries.empty());
    for (const ElfDynamicEntry& e : entries) {
        for (const auto& f : forbidden) EXPECT_NE(e.tag, f.tag) << f.name;
    }
}

// Looks at the object files, not the linked library, because the linker adds writable sections of
// its own, such as .dynamic, that say nothing about the source.
TEST(ExportedSurfaceObjects, NoWritableDataOfTheLibrarysOwn) {
    SKIP_IN_SANITIZER_BUILD();
    const std::vector<std::string> objects = split(PLOVRIN_OBJECT_FILES, '|');
    ASSERT_FALSE(objects.empty());
    const char* const named[] = {".data",       ".bss",        ".tdata", ".tbss",
                                 ".init_array", ".fini_array", ".ctors", ".dtors"};
    for (const std::string& path : objects) {
        SCOPED_TRACE(path);
        const ElfFile object(path);
        ASSERT_EQ(object.error(), "");
        ASSERT_FALSE(object.sections().empty());
        for (const ElfSection& s : object.sections()) {
            // Assemblers commonly emit .data and .bss even when nothing is in them, so only
            // sections with a size count.
            if (s.size == 0) continue;
            for (const char* n : named) {
                // Matches the name itself or the name followed by a dot, so .bss.counter is caught
                // along with .bss, but a longer unrelated name is not.
                EXPECT_FALSE(s.name == n || starts_with(s.name, std::string(n) + "."))
                    << s.name << " holds " << s.size << " bytes";
            }
            // Any other section that would be writable at run time.
            EXPECT_FALSE((s.flags & elf::kAllocated) && (s.flags & elf::kWritable))
                << s.name << " is writable and holds " << s.size << " bytes";
        }
    }
}

}  // namespace
