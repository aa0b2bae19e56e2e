/*
 * Parses a PE32+ image held in memory into a PeFile. Reader goes through the headers in file
 * order, then follows the export and import directories, whose RVAs are turned into file offsets
 * through the section table. Its reads go through Bytes, which throws PeFormatError for a field
 * past the end, so a truncated file surfaces as an exception.
 */
#include "windows/pe_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace plovrin_test {

namespace {

// Little-endian fields at byte offsets, with every access bounds-checked:
// a malformed file must fail the test, not crash it.
class Bytes {
  public:
    explicit Bytes(const std::vector<unsigned char>& b) : b_(b) {}

    // Assembles the value lowest byte first, whatever the host's byte order: the bytes 4D 5A give
    // 0x5A4D.
    std::uint64_t get(std::uint64_t offset, unsigned width) const {
        need(offset, width);
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v |= std::uint64_t{b_[offset + i]} << (8 * i);
        return v;
    }
    std::uint16_t u16(std::uint64_t offset) const {
        return static_cast<std::uint16_t>(get(offset, 2));
    }
    std::uint32_t u32(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(get(offset, 4));
    }
    std::uint64_t u64(std::uint64_t offset) const { return get(offset, 8); }

    std::string string_at(std::uint64_t offset) const {
        std::string s;
        for (;; ++offset) {
            need(offset, 1);
            if (b_[offset] == 0) return s;
            s.push_back(static_cast<char>(b_[offset]));
        }
    }
    // A name that fills the whole width has no terminator, so the search for a zero stops at the
    // field's end.
    std::string fixed_string(std::uint64_t offset, unsigned width) const {
        need(offset, width);
        const auto first = b_.begin() + static_cast<std::ptrdiff_t>(offset);
        return std::string(first, std::find(first, first + width, 0));
    }

  private:
    void need(std::uint64_t offset, std::uint64_t width) const {
        // Subtracting after the first test avoids computing offset + width, which could wrap
        // around for a huge offset and pass.
        if (offset > b_.size() || width > b_.size() - offset) {
            throw PeFormatError("field beyond the end of the file");
        }
    }
    // A reference, not a copy: the vector must outlive this object and the Reader that holds it.
    const std::vector<unsigned char>& b_;
};

struct RawSection {
    PeSection section;
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;
};

// Good for one read() only, because sections, exports and imports are appended to out_.
class Reader {
  public:
    explicit Reader(const std::vector<unsigned char>& bytes) : in_(bytes) {}

    PeFile read() {
        if (in_.u16(0) != 0x5A4D) throw PeFormatError("no MZ signature");
        const std::uint32_t pe = in_.u32(0x3C);
        if (in_.u32(pe) != 0x00004550) throw PeFormatError("no PE signature");
        const std::uint64_t coff = pe + 4;
        out_.machine = in_.u16(coff);
        const std::uint16_t section_count = in_.u16(coff + 2);
        const std::uint16_t optional_size = in_.u16(coff + 16);
        out_.characteristics = in_.u16(coff + 18);

        const std::uint64_t opt = coff + 20;
        out_.optional_magic = in_.u16(opt);
        if (out_.optional_magic != 0x20B) throw PeFormatError("not a PE32+ file");
        out_.entry_point_rva = in_.u32(opt + 16);
        const std::uint32_t directory_count = in_.u32(opt + 108);
        // The directories start 112 bytes into the optional header and take 8 bytes each, so 16 of
        // them need a size of at least 240.
        if (112 + 8ull * directory_count > optional_size) {
            throw PeFormatError("data directories overrun the optional header");
        }
        for (std::uint32_t i = 0; i < directory_count; ++i) {
            out_.directories.push_back({in_.u32(opt + 112 + 8 * i), in_.u32(opt + 116 + 8 * i)});
        }
        // Directories the file leaves out become zero entries, so the pe_*_directory indices are
        // valid and a size of 0 means absent.
        out_.directories.resize(16);

        // The section table follows the optional header, whose length is taken from the file
        // header rather than assumed.
        const std::uint64_t table = opt + optional_size;
        for (std::uint16_t i = 0; i < section_count; ++i) {
            const std::uint64_t h = table + 40ull * i;
            RawSection s;
            s.section.name = in_.fixed_string(h, 8);
            s.section.virtual_size = in_.u32(h + 8);
            s.section.virtual_address = in_.u32(h + 12);
            s.raw_size = in_.u32(h + 16);
            s.raw_offset = in_.u32(h + 20);
            s.section.characteristics = in_.u32(h + 36);
            raw_.push_back(s);
            out_.sections.push_back(s.section);
        }
        // Both need the directories and the complete section list, which offset_of searches.
        read_exports();
        read_imports();
        return out_;
    }

  private:
    // Maps an RVA to its place in the file. With a section at virtual address 0x1000 and raw
    // offset 0x400, RVA 0x1010 is at 0x410.
    std::uint64_t offset_of(std::uint32_t rva) const {
        for (const RawSection& s : raw_) {
            const std::uint32_t span = std::max(s.section.virtual_size, s.raw_size);
            if (rva >= s.section.virtual_address && rva - s.section.virtual_address < span) {
                const std::uint32_t within = rva - s.section.virtual_address;
                // Memory past the raw data is zero-filled at load time and has no bytes in the
                // file to read.
                if (within >= s.raw_size) throw PeFormatError("RVA in a section's zero fill");
                return std::uint64_t{s.raw_offset} + within;
            }
        }
        throw PeFormatError("RVA outside every section");
    }

    void read_exports() {
        const PeFile::Directory dir = out_.directories[pe_export_directory];
        if (dir.size == 0) return;
        const std::uint64_t d = offset_of(dir.rva);
        PeExportDirectory& e = out_.export_directory;
        e.dll_name = in_.string_at(offset_of(in_.u32(d + 12)));
        e.ordinal_base = in_.u32(d + 16);
        e.address_count = in_.u32(d + 20);
        e.name_count = in_.u32(d + 24);
        const std::uint32_t addresses = in_.u32(d + 28);
        const std::uint32_t names = in_.u32(d + 32);
        const std::uint32_t ordinals = in_.u32(d + 36);
        for (std::uint32_t i = 0; i < e.address_count; ++i) {
            const std::uint32_t rva = in_.u32(offset_of(addresses + 4 * i));
            // A zero address marks an unused ordinal. It is skipped, yet i still advances, so
            // later ordinals keep their values.
            if (rva == 0) continue;
            PeExport x;
            x.ordinal = e.ordinal_base + i;
            x.rva = rva;
            // An address inside the export directory itself is that of a forwarder string, not of
            // code or data.
            x.forwarded = rva >= dir.rva && rva - dir.rva < dir.size;
            for (std::uint32_t k = 0; k < e.name_count; ++k) {
                // The ordinal table holds indices into the address table, without the ordinal
                // base: with base 1, index 2 is ordinal 3. If several names share an index, the
                // last one is kept.
                if (in_.u16(offset_of(ordinals + 2 * k)) == i) {
                    x.name = in_.string_at(offset_of(in_.u32(offset_of(names + 4 * k))));
                }
            }
            e.exports.push_back(x);
        }
    }

    void read_imports() {
        const PeFile::Directory dir = out_.directories[pe_import_directory];
        if (dir.size == 0) return;
        // Descriptors of 20 bytes, ended by an all-zero one.
        for (std::uint64_t d = offset_of(dir.rva);; d += 20) {
            const std::uint32_t lookup = in_.u32(d);
            const std::uint32_t name = in_.u32(d + 12);
            const std::uint32_t thunks = in_.u32(d + 16);
            if (lookup == 0 && name == 0 && thunks == 0) return;
            PeImport imp;
            imp.dll_name = in_.string_at(offset_of(name));
            // Without a lookup table the names are read from the address table, which holds the
            // same entries in the file until the loader overwrites them in memory.
            for (std::uint64_t t = offset_of(lookup != 0 ? lookup : thunks);; t += 8) {
                const std::uint64_t entry = in_.u64(t);
                if (entry == 0) break;
                // The top bit marks an import by ordinal, held in the low 16 bits:
                // 0x8000000000000011 becomes "#17".
                if (entry >> 63) {
                    imp.names.push_back("#" + std::to_string(entry & 0xFFFF));
                } else {
                    // Hint (2 bytes), then the name.
                    imp.names.push_back(
                        in_.string_at(offset_of(static_cast<std::uint32_t>(entry)) + 2));
                }
            }
            out_.imports.push_back(imp);
        }
    }

    Bytes in_;
    std::vector<RawSection> raw_;
    PeFile out_;
};

}  // namespace

// Tests the virtual size alone, so an RVA in a section's file padding gives nullptr here though
// offset_of accepts it. The pointer is into sections and lasts only while that vector is
// unchanged.
const PeSection* PeFile::section_of(std::uint32_t rva) const {
    for (const PeSection& s : sections) {
        if (rva >= s.virtual_address && rva - s.virtual_address < s.virtual_size) return &s;
    }
    return nullptr;
}

PeFile read_pe_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw PeFormatError("cannot open " + path);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    // The result owns its strings and vectors, so it does not depend on bytes after the return.
    return Reader(bytes).read();
}

}  // namespace plovrin_test
