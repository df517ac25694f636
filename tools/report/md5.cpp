/*
 * Computes an MD5 digest incrementally. Update gathers input in a 64-byte buffer and runs
 * Transform on each full block, which folds it into the four state words; Finish pads the message
 * through Update itself and then writes the state out as bytes. The fill level of the buffer is
 * not stored but derived from totalBytes, so the two must move together. Finish changes the state,
 * so an object yields one digest and Md5Hex makes a new one for each call.
 */
#include "tools/report/md5.h"

#include "tools/cli/hex_text.h"

#include <bit>
#include <cstring>

namespace {

// RFC 1321 3.4: the per-step shift amounts and the sine-derived constants T[i].
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr std::size_t kBlockBytes = 64;

// Assembling the word byte by byte gives the same value on any host byte order and needs no
// alignment. The casts come before the shifts so that a high top byte is not shifted into the sign
// bit of an int.
std::uint32_t LoadLittleEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

Md5::Md5() : state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Transform(const std::uint8_t* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = LoadLittleEndian(block + 4 * i);
    }
    // The rounds work on copies, because the old state has to be added back to their result at the
    // end. All the sums wrap modulo 2^32, as the algorithm requires.
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // RFC 1321 3.4: four rounds of sixteen steps, each with its own function and word order.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // The formulas choose the message word for the step: i = 16 gives 81 % 16 = 1 and i =
            // 17 gives 86 % 16 = 6, so each round reads all sixteen words once in its own order.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t rotated = std::rotl(a + f + kSines[i] + x[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        // c took the old b just above, so adding in place here does not disturb it.
        b += rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5::Update(std::span<const std::uint8_t> data) {
    // The fill level must be read before totalBytes grows. With 70 bytes seen, 6 are waiting: 100
    // more bytes first add 58 to complete a block, and the other 42 stay buffered for the next
    // call.
    std::size_t used = static_cast<std::size_t>(totalBytes % kBlockBytes);
    totalBytes += data.size();
    while (!data.empty()) {
        const std::size_t take = std::min(kBlockBytes - used, data.size());
        std::memcpy(buffer.data() + used, data.data(), take);
        used += take;
        data = data.subspan(take);
        if (used == kBlockBytes) {
            Transform(buffer.data());
            used = 0;
        }
    }
}

Md5::Digest Md5::Finish() {
    // RFC 1321 3.1 and 3.2: a one bit, zeros to 56 bytes modulo 64, the bit length.
    const std::uint64_t bitLength = totalBytes * 8;
    const std::size_t used = static_cast<std::size_t>(totalBytes % kBlockBytes);
    // Padding is at least one byte, for the one bit, and leaves room for the 8-byte length: 55
    // bytes used need 1, while 56 need 64 and spill into another block. The largest tail is
    // therefore 64 + 8 = 72 bytes.
    const std::size_t padding = used < 56 ? 56 - used : 120 - used;
    std::uint8_t tail[72] = {0x80};
    for (int i = 0; i < 8; ++i) {
        tail[padding + i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    }
    // This ends exactly on a block boundary, so the last Transform has run before the state is
    // read. Update also advances totalBytes, which is why the bit length was taken beforehand.
    Update(std::span(tail, padding + 8));
    Digest digest{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (8 * j));
        }
    }
    return digest;
}

std::string Md5Hex(std::span<const std::uint8_t> data) {
    Md5 md5;
    md5.Update(data);
    return HexText(md5.Finish());
}
