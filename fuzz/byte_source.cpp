#include "byte_source.h"

namespace plovrin_fuzz {

namespace {

// splitmix64: cheap, and every seed gives a different stream.
std::uint64_t next_random(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace

ByteSource::ByteSource(const std::uint8_t* bytes, std::size_t size)
    : bytes_(bytes), size_(size), state_(0x706C6F7672696E00u) {
    // Only the head seeds the tail, so mutating a later byte leaves the
    // generated tail as it was.
    for (std::size_t i = 0; i < size && i < 8; ++i)
        state_ = (state_ << 8 | state_ >> 56) ^ bytes[i];
}

std::uint8_t ByteSource::byte() {
    if (next_ < size_) return bytes_[next_++];
    return static_cast<std::uint8_t>(next_random(state_));
}

// Past the input, wider reads take one generator step each.
std::uint16_t ByteSource::u16() {
    if (next_ >= size_) return static_cast<std::uint16_t>(next_random(state_));
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
}

std::uint32_t ByteSource::u32() {
    if (next_ >= size_) return static_cast<std::uint32_t>(next_random(state_));
    const std::uint32_t low = u16();
    return low | static_cast<std::uint32_t>(u16()) << 16;
}

std::uint64_t ByteSource::u64() {
    if (next_ >= size_) return next_random(state_);
    const std::uint64_t low = u32();
    return low | static_cast<std::uint64_t>(u32()) << 32;
}

}  // namespace plovrin_fuzz
