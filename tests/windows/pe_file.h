// A reader for the parts of a 64-bit PE file (a Windows DLL on disk) that
// the library's surface tests look at: the headers, the export directory
// and the import directory. It reads the file's bytes itself rather than
// asking the loader, so the tests see what ships.
#ifndef PLOVRIN_TESTS_PE_FILE_H
#define PLOVRIN_TESTS_PE_FILE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace plovrin_test {

// Thrown when the bytes are not a well-formed PE32+ file.
struct PeFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PeSection {
    std::string name;
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;
    std::uint32_t characteristics = 0;
};

struct PeExport {
    std::string name;  // empty for an export by ordinal only
    std::uint32_t ordinal = 0;
    std::uint32_t rva = 0;
    bool forwarded = false;  // the RVA points at a forwarder string
};

struct PeExportDirectory {
    std::string dll_name;
    std::uint32_t ordinal_base = 0;
    std::uint32_t address_count = 0;  // entries in the export address table
    std::uint32_t name_count = 0;     // entries in the name pointer table
    std::vector<PeExport> exports;    // one per non-empty address table entry
};

struct PeImport {
    std::string dll_name;
    std::vector<std::string> names;  // "#n" for an import by ordinal
};

struct PeFile {
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint16_t optional_magic = 0;
    std::uint32_t entry_point_rva = 0;
    struct Directory {
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
    };
    std::vector<Directory> directories;
    std::vector<PeSection> sections;
    PeExportDirectory export_directory;
    std::vector<PeImport> imports;

    // The section holding an RVA, or nullptr.
    const PeSection* section_of(std::uint32_t rva) const;
};

// Indices into PeFile::directories.
inline constexpr unsigned pe_export_directory = 0;
inline constexpr unsigned pe_import_directory = 1;
inline constexpr unsigned pe_tls_directory = 9;
inline constexpr unsigned pe_import_address_directory = 12;

PeFile read_pe_file(const std::string& path);

}  // namespace plovrin_test

#endif
