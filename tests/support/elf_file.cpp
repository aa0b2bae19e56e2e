/*
 * The constructor loads the whole file into memory, checks its identification bytes and decodes
 * the section headers into sections_; the symbol and dynamic-entry queries then find their tables
 * there by type and decode them afresh on each call. Numbers go through read(), which throws when
 * out of bounds, while string_at() just stops at the end of the data. Look at error() first, since
 * a failed load can leave sections_ empty or partly filled.
 */
#include "elf_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plovrin_test {

namespace {

// Field offsets in the ELF64 structures.
constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint64_t kSectionHeaderSize = 64;
constexpr std::uint64_t kSymbolSize = 24;
constexpr std::uint64_t kDynamicEntrySize = 16;

}  // namespace

template <typename T>
T ElfFile::read(std::uint64_t offset) const {
    // Subtracting after the first test avoids the wraparound that offset + sizeof(T) could have.
    // In a 100-byte file a 4-byte read at 96 passes, while one at 97 finds 3 bytes left and
    // throws.
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
        throw std::out_of_range("read past the end of the file");
    }
    // Assemble little-endian bytes whatever the host's byte order.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < sizeof(T); ++k) {
        // The bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
        value |= static_cast<std::uint64_t>(bytes_[offset + k]) << (8 * k);
    }
    return static_cast<T>(value);
}

// Ends at a zero byte, the end of the table or the end of the file, whichever comes first; an
// offset equal to the table's size gives an empty string.
std::string ElfFile::string_at(const ElfSection& table, std::uint64_t offset) const {
    std::string s;
    for (std::uint64_t k = table.offset + offset; k < table.offset + table.size; ++k) {
        if (k >= bytes_.size() || bytes_[k] == 0) break;
        s += static_cast<char>(bytes_[k]);
    }
    return s;
}

const ElfSection* ElfFile::section_of_type(std::uint32_t type) const {
    for (const ElfSection& s : sections_) {
        if (s.type == type) return &s;
    }
    return nullptr;
}

ElfFile::ElfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error_ = "cannot open " + path;
        return;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
        if (bytes_.size() < kHeaderSize || std::memcmp(bytes_.data(),
                                                       "\x7F"
                                                       "ELF",
                                                       4) != 0) {
            error_ = path + " is not an ELF file";
            return;
        }
        // Byte 4 is the file class, 2 for 64-bit; byte 5 is the data encoding, 1 for
        // little-endian.
        if (bytes_[4] != 2 || bytes_[5] != 1) {
            error_ = path + " is not a 64-bit little-endian ELF file";
            return;
        }
        const auto shoff = read<std::uint64_t>(0x28);
        const auto shentsize = read<std::uint16_t>(0x3A);
        const auto shnum = read<std::uint16_t>(0x3C);
        const auto shstrndx = read<std::uint16_t>(0x3E);
        // The index test also rejects a header with no sections, so sections_[shstrndx] below
        // exists.
        if (shentsize != kSectionHeaderSize || shstrndx >= shnum) {
            error_ = path + " has no usable section headers";
            return;
        }
        // Names wait for a second pass: they are offsets into a string table that is itself one of
        // the sections being read.
        std::vector<std::uint32_t> name_offsets;
        for (std::uint16_t i = 0; i < shnum; ++i) {
            const std::uint64_t h = shoff + i * kSectionHeaderSize;
            name_offsets.push_back(read<std::uint32_t>(h));
            sections_.push_back({"", read<std::uint32_t>(h + 4), read<std::uint64_t>(h + 8),
                                 read<std::uint64_t>(h + 24), read<std::uint64_t>(h + 32),
                                 read<std::uint32_t>(h + 40)});
        }
        const ElfSection names = sections_[shstrndx];
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            sections_[i].name = string_at(names, name_offsets[i]);
        }
    } catch (const std::out_of_range&) {
        error_ = path + " is truncated";
    }
}

std::vector<ElfSymbol> ElfFile::dynamic_symbols() const {
    std::vector<ElfSymbol> symbols;
    const ElfSection* table = section_of_type(elf::kDynamicSymbols);
    if (!table || table->link >= sections_.size()) return symbols;
    const ElfSection& strings = sections_[table->link];
    // Runs parallel to the symbol table with one 2-byte entry per symbol, so symbol i has its
    // version at offset 2 * i.
    const ElfSection* versions = section_of_type(elf::kSymbolVersions);
    const std::uint64_t count = table->size / kSymbolSize;
    for (std::uint64_t i = 1; i < count; ++i) {
        const std::uint64_t s = table->offset + i * kSymbolSize;
        const auto info = read<std::uint8_t>(s + 4);
        ElfSymbol symbol;
        symbol.name = string_at(strings, read<std::uint32_t>(s));
        // An info byte of 0x12 splits into type 2, a function, and binding 1, global.
        symbol.type = info & 0xF;
        symbol.binding = info >> 4;
        symbol.defined = read<std::uint16_t>(s + 6) != 0;
        // The hidden bit (0x8000) does not make a symbol unversioned.
        symbol.version =
            versions ? read<std::uint16_t>(versions->offset + 2 * i) : elf::kUnversioned;
        symbols.push_back(symbol);
    }
    return symbols;
}

std::vector<ElfDynamicEntry> ElfFile::dynamic_entries() const {
    std::vector<ElfDynamicEntry> entries;
    const ElfSection* dynamic = section_of_type(elf::kDynamicSection);
    if (!dynamic || dynamic->link >= sections_.size()) return entries;
    const ElfSection& strings = sections_[dynamic->link];
    // Also stops when less than a whole entry remains, in case no terminator turns up.
    for (std::uint64_t e = dynamic->offset;
         e + kDynamicEntrySize <= dynamic->offset + dynamic->size; e += kDynamicEntrySize) {
        ElfDynamicEntry entry{read<std::int64_t>(e), read<std::uint64_t>(e + 8), ""};
        if (entry.tag == 0) break;  // DT_NULL ends the table
        // For these two tags the value is an offset into the linked string table; for other tags
        // text stays empty.
        if (entry.tag == elf::kNeeded || entry.tag == elf::kSoname) {
            entry.text = string_at(strings, entry.value);
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace plovrin_test
