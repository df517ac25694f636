// Private-profile (INI) reads with the system's rules:
// - section and key names compare case-insensitively (ASCII letters), after trimming
//   blanks; the first section of a name is searched, and its first key of that name;
// - "key=value" lines; blanks around the key and the value are trimmed, and one pair of
//   matching quotes (' or ") around the whole value is removed; text after the value is part
//   of it (there are no end-of-line comments); lines starting with ';' are comments;
//   a line without '=' is a key without a value, which reads as absent;
// - a missing file, section or key gives the default (null: empty), whose trailing blanks
//   are removed;
// - a string is truncated to the buffer and always terminated; the result is the number
//   of characters copied without the terminator: size - 1 when the value was truncated;
// - a null section lists the section names, a null key the key names of the section, each
//   terminated, with one more null after the last; when that does not fit the last name is
//   cut short and the result is size - 2.
// The file is read as UTF-8 (the ANSI code page), with or without its byte-order mark, or
// as UTF-16 LE when it starts with that byte-order mark; the A forms count bytes of UTF-8,
// the W forms UTF-16 units. A file name is a path as it is given.
#pragma once

#include "platform/sdk/wintypes.h"

#ifdef _WIN32
#include <windows.h>
#else

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);

// The value read as the system reads it (at most 29 characters of it): blanks skipped, an
// optional sign, a 0x (hex), 0o (octal) or 0b (binary) prefix, then digits up to the first
// other character, wrapping modulo 2^32, negated after a '-' ("-1" gives 0xFFFFFFFF, "42abc"
// 42, "abc" 0). A missing key or an empty value gives `defaultValue`.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);

#endif // _WIN32
