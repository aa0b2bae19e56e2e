// plovrin.dll as a Windows host meets it: the file's export and import
// directories, read from the DLL the loader actually loaded, and the loader's
// own view of the one export.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "support/library.h"
#include "windows/pe_file.h"

namespace {

using plovrin_test::PeFile;

HMODULE loaded_dll() {
    plovrin_test::cldaisy();  // loads the DLL by module name
    return GetModuleHandleA(plovrin_test::module_name());
}

const PeFile& dll_file() {
    static const PeFile file = [] {
        char path[MAX_PATH];
        const DWORD n = GetModuleFileNameA(loaded_dll(), path, MAX_PATH);
        if (n == 0 || n == MAX_PATH) throw plovrin_test::PeFormatError("no path for the DLL");
        return plovrin_test::read_pe_file(std::string(path, n));
    }();
    return file;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(DllImage, IsA64BitX86Dll) {
    const PeFile& f = dll_file();
    EXPECT_EQ(f.machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(f.optional_magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_NE(f.characteristics & IMAGE_FILE_DLL, 0);
}

// The library keeps no state: the one writable section is the import
// address table's, which the loader fills in.
TEST(DllImage, NoWritableDataBesideTheImportAddressTable) {
    const PeFile& f = dll_file();
    const auto& iat = f.directories[plovrin_test::pe_import_address_directory];
    ASSERT_NE(iat.size, 0u);
    for (const auto& section : f.sections) {
        if ((section.characteristics & IMAGE_SCN_MEM_WRITE) == 0) continue;
        EXPECT_EQ(f.section_of(iat.rva), &section) << section.name << " is writable";
    }
}

TEST(DllExports, DirectoryRecordsTheLibraryName) {
    EXPECT_EQ(dll_file().export_directory.dll_name, "plovrin.dll");
}

TEST(DllExports, ExactlyCldaisyByNameWithOrdinalOne) {
    const auto& e = dll_file().export_directory;
    EXPECT_EQ(e.address_count, 1u);
    EXPECT_EQ(e.name_count, 1u);
    ASSERT_EQ(e.exports.size(), 1u);
    EXPECT_EQ(e.exports[0].name, "cldaisy_");
    EXPECT_EQ(e.exports[0].ordinal, 1u);
    EXPECT_FALSE(e.exports[0].forwarded);
}

TEST(DllExports, TheExportIsCodeNotData) {
    const PeFile& f = dll_file();
    ASSERT_EQ(f.export_directory.exports.size(), 1u);
    const auto* section = f.section_of(f.export_directory.exports[0].rva);
    ASSERT_NE(section, nullptr);
    EXPECT_NE(section->characteristics & IMAGE_SCN_MEM_EXECUTE, 0u) << section->name;
}

TEST(DllExports, LoaderResolvesTheRecordedExportByNameAndOrdinal) {
    const HMODULE module = loaded_dll();
    const PeFile& f = dll_file();
    ASSERT_EQ(f.export_directory.exports.size(), 1u);
    const auto* base = reinterpret_cast<const char*>(module);
    const void* recorded = base + f.export_directory.exports[0].rva;
    EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(module, "cldaisy_")), recorded);
    EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))), recorded);
    EXPECT_EQ(reinterpret_cast<const void*>(plovrin_test::cldaisy()), recorded);
}

TEST(DllExports, NoOtherSpellingOrOrdinalResolves) {
    const HMODULE module = loaded_dll();
    for (const char* name : {"cldaisy", "_cldaisy_", "CLDAISY_", "cldaisy_@88", "DllMain"}) {
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    }
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), nullptr);
}

// The DLL imports no C runtime, so it pulls none into a host's process and
// needs no MinGW runtime DLL (libgcc_s, libstdc++, libwinpthread): its only
// imports are the processor-feature query that picks the copy of the walks
// and the loader's pass over the loaded modules that finds the runtimes on
// the path that sets errno, from the two DLLs every process has.
TEST(DllImports, OnlyTheFeatureQueryAndTheLoadersPassOverTheModules) {
    std::vector<std::pair<std::string, std::vector<std::string>>> imports;
    for (const auto& i : dll_file().imports) imports.emplace_back(lower(i.dll_name), i.names);
    std::sort(imports.begin(), imports.end());
    const decltype(imports) expected{{"kernel32.dll", {"IsProcessorFeaturePresent"}},
                                     {"ntdll.dll", {"LdrEnumerateLoadedModules"}}};
    EXPECT_EQ(imports, expected);
}

// No entry point and no TLS callbacks: loading, unloading and starting
// threads run no code of the library's.
TEST(DllLoading, RunsNoLibraryCode) {
    const PeFile& f = dll_file();
    EXPECT_EQ(f.entry_point_rva, 0u);
    EXPECT_EQ(f.directories[plovrin_test::pe_tls_directory].size, 0u);
}

}  // namespace
