/*
 * Converts between UTF-8 and UTF-16 one code point at a time, keeping no state between calls.
 * Decoding UTF-8 takes a sequence's shape from its lead byte, checks the bytes that follow against
 * it and gathers six payload bits from each. The other direction joins surrogate pairs before
 * encoding. Ill-formed input either stops the conversion or turns into U+FFFD, as the caller
 * chooses.
 */
#include "platform/win32/utf_convert.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateEnd = 0xE000;
constexpr char32_t kFirstSupplementary = 0x10000;

bool IsHighSurrogate(char32_t unit) {
    return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= kLowSurrogateFirst && unit < kSurrogateEnd;
}

// The shape of a well-formed sequence by its lead byte (Unicode 15.0, table 3-7): its
// length, and the range its second byte must lie in; later bytes are 80..BF.
struct Utf8Lead {
    int length = 0; // 0: the byte cannot start a sequence
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
};

Utf8Lead LeadOf(unsigned char byte) {
    if (byte < 0x80) {
        return {1};
    }
    // C0 and C1 are left out: they could only begin two-byte forms of values below 0x80, which
    // must take one byte.
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {2};
    }
    if (byte == 0xE0) {
        // The raised lower bound refuses overlong forms: E0 9F BF would decode to U+07FF, which
        // fits in two bytes.
        return {3, 0xA0, 0xBF};
    }
    if (byte == 0xED) {
        return {3, 0x80, 0x9F}; // excludes the surrogates
    }
    if (byte >= 0xE1 && byte <= 0xEF) {
        return {3};
    }
    if (byte == 0xF0) {
        // Also against overlong forms: F0 8F BF BF would be U+FFFF, which fits in three bytes.
        return {4, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return {4};
    }
    if (byte == 0xF4) {
        return {4, 0x80, 0x8F}; // nothing above U+10FFFF
    }
    return {};
}

// Indexed by sequence length. Entry 0 keeps the lookup valid for a byte that starts nothing; the
// resulting code point is then discarded.
constexpr unsigned char kLeadPayloadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

void AppendWide(char32_t codePoint, std::u16string& out) {
    if (codePoint < kFirstSupplementary) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves the offset 0xF600: its upper bits 0x3D give D83D, its low ten bits 0x200 give
    // DE00.
    const char32_t offset = codePoint - kFirstSupplementary;
    out.push_back(static_cast<char16_t>(kHighSurrogateFirst + (offset >> 10)));
    out.push_back(static_cast<char16_t>(kLowSurrogateFirst + (offset & 0x3FF)));
}

// Unicode 15.0, table 3-6.
void AppendUtf8(char32_t codePoint, std::string& out) {
    auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < kFirstSupplementary) {
        // A surrogate value would be encoded here without complaint, so WideToUtf8 must reject or
        // replace it first.
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | (codePoint >> 18));
        byte(0x80 | ((codePoint >> 12) & 0x3F));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

bool Utf8ToWide(std::string_view utf8, std::u16string& wide, UtfErrors errors) {
    wide.clear();
    // Enough for any input, since no sequence yields more units than it has bytes.
    wide.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) { // every pass consumes at least one byte
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const Utf8Lead shape = LeadOf(lead);
        // Stops at the first byte that does not fit, which is then tried as a lead byte: E2 82 41
        // in Replace mode gives one U+FFFD, then 'A'.
        std::size_t end = i + 1;
        bool complete = shape.length > 0;
        char32_t codePoint = lead & kLeadPayloadMask[shape.length];
        for (int k = 1; complete && k < shape.length; ++k, ++end) {
            const auto next = end < utf8.size() ? static_cast<unsigned char>(utf8[end]) : 0;
            const unsigned char low = k == 1 ? shape.secondLow : 0x80;
            const unsigned char high = k == 1 ? shape.secondHigh : 0xBF;
            if (end >= utf8.size() || next < low || next > high) {
                complete = false;
                break;
            }
            // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (complete) {
            AppendWide(codePoint, wide);
        } else {
            if (errors == UtfErrors::Fail) {
                return false;
            }
            wide.push_back(static_cast<char16_t>(kReplacement));
        }
        i = end;
    }
    return true;
}

bool WideToUtf8(std::u16string_view wide, std::string& utf8, UtfErrors errors) {
    utf8.clear();
    // Only a starting size: a single unit can need three bytes.
    utf8.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) { // a surrogate pair advances i once more
        const char32_t unit = wide[i];
        char32_t codePoint = unit;
        if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            // Reverses AppendWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoint = kFirstSupplementary + ((unit - kHighSurrogateFirst) << 10) +
                        (wide[i + 1] - kLowSurrogateFirst);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            if (errors == UtfErrors::Fail) {
                return false;
            }
            codePoint = kReplacement;
        }
        AppendUtf8(codePoint, utf8);
    }
    return true;
}

// Uses the same pairing test as WideToUtf8, so the two must change together; an empty string is
// well formed.
bool IsWellFormedUtf16(std::u16string_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = wide[i];
        if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            return false;
        }
    }
    return true;
}
