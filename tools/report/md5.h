// MD5 message digest (RFC 1321), for the payload hashes that `ffprobe -show_data_hash MD5`
// reports too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    Md5();
    void Update(std::span<const std::uint8_t> data);
    // The digest of everything given; the object is spent afterwards.
    Digest Finish();

private:
    void Transform(const std::uint8_t* block);

    std::array<std::uint32_t, 4> state;
    std::array<std::uint8_t, 64> buffer{};
    std::uint64_t totalBytes = 0;
};

// The digest of `data` as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::span<const std::uint8_t> data);
