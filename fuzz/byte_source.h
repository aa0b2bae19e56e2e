// The bytes a fuzz input is decoded from. The input itself comes first; once
// it is used up, a generator seeded from the input's first bytes continues,
// so that short inputs still describe large calls while every byte the
// fuzzer mutates keeps its place and meaning.
#ifndef PLOVRIN_FUZZ_BYTE_SOURCE_H
#define PLOVRIN_FUZZ_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>

namespace plovrin_fuzz {

class ByteSource {
  public:
    ByteSource(const std::uint8_t* bytes, std::size_t size);

    std::uint8_t byte();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();

    // An index below `count` (count at least 1).
    std::uint32_t below(std::uint32_t count) { return u32() % count; }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t state_;
};

}  // namespace plovrin_fuzz

#endif
