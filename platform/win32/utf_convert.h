// UTF-8 and UTF-16 conversions (Unicode 15.0, 3.9), the one codec behind the code pages,
// the registry file and the INI reads.
#pragma once

#include <string>
#include <string_view>

enum class UtfErrors {
    Fail,    // ill-formed input makes the conversion fail
    Replace, // each maximal ill-formed subpart becomes U+FFFD (Unicode 15.0, 3.9 "U+FFFD
             // Substitution of Maximal Subparts"); an unpaired surrogate is one subpart
};

// Both return false only in UtfErrors::Fail mode, on the first ill-formed sequence; the
// output is then unspecified. The output is replaced, not appended to.
bool Utf8ToWide(std::string_view utf8, std::u16string& wide, UtfErrors errors);
bool WideToUtf8(std::u16string_view wide, std::string& utf8, UtfErrors errors);

// True when `wide` holds no unpaired surrogate.
bool IsWellFormedUtf16(std::u16string_view wide);
