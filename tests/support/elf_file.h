// A small reader for 64-bit little-endian ELF files: the section headers,
// the dynamic symbols with their versions, and the dynamic section. Enough
// to check a built library's exported surface on any host, emulated ones
// included, without outside tools.
#ifndef PLOVRIN_TESTS_ELF_FILE_H
#define PLOVRIN_TESTS_ELF_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace plovrin_test {

namespace elf {
inline constexpr std::uint32_t kDynamicSection = 6;           // SHT_DYNAMIC
inline constexpr std::uint32_t kDynamicSymbols = 11;          // SHT_DYNSYM
inline constexpr std::uint32_t kSymbolVersions = 0x6FFFFFFF;  // SHT_GNU_versym
inline constexpr std::uint64_t kWritable = 0x1;               // SHF_WRITE
inline constexpr std::uint64_t kAllocated = 0x2;              // SHF_ALLOC
inline constexpr unsigned kFunction = 2;                      // STT_FUNC
inline constexpr unsigned kGlobal = 1;                        // STB_GLOBAL
inline constexpr std::int64_t kNeeded = 1;                    // DT_NEEDED
inline constexpr std::int64_t kInit = 12;                     // DT_INIT
inline constexpr std::int64_t kFini = 13;                     // DT_FINI
inline constexpr std::int64_t kSoname = 14;                   // DT_SONAME
inline constexpr std::int64_t kInitArray = 25;                // DT_INIT_ARRAY
inline constexpr std::int64_t kFiniArray = 26;                // DT_FINI_ARRAY
inline constexpr std::int64_t kPreinitArray = 32;             // DT_PREINIT_ARRAY
// Version index of a symbol without a version (VER_NDX_GLOBAL).
inline constexpr std::uint16_t kUnversioned = 1;
}  // namespace elf

struct ElfSection {
    std::string name;
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
};

struct ElfSymbol {
    std::string name;
    unsigned type;          // low four bits of st_info
    unsigned binding;       // high four bits of st_info
    bool defined;           // st_shndx is not SHN_UNDEF
    std::uint16_t version;  // from the version table; elf::kUnversioned when there is none
};

struct ElfDynamicEntry {
    std::int64_t tag;
    std::uint64_t value;
    std::string text;  // the string the value names, for DT_NEEDED and DT_SONAME
};

class ElfFile {
  public:
    // Reads the whole file. error() is empty when it parsed as ELF64 LE.
    explicit ElfFile(const std::string& path);
    const std::string& error() const { return error_; }

    const std::vector<ElfSection>& sections() const { return sections_; }
    // Without the null symbol at index 0.
    std::vector<ElfSymbol> dynamic_symbols() const;
    std::vector<ElfDynamicEntry> dynamic_entries() const;

  private:
    template <typename T>
    T read(std::uint64_t offset) const;
    std::string string_at(const ElfSection& table, std::uint64_t offset) const;
    const ElfSection* section_of_type(std::uint32_t type) const;

    std::vector<unsigned char> bytes_;
    std::vector<ElfSection> sections_;
    std::string error_;
};

}  // namespace plovrin_test

#endif
