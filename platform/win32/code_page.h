// Conversions between UTF-16 and the multi-byte code pages. The ANSI code page is UTF-8
// here, so CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 all mean UTF-8 and follow the
// system's CP_UTF8 rules (flags, default characters, U+FFFD for ill-formed input); any
// other code page fails with ERROR_INVALID_PARAMETER.
#pragma once

#include "platform/sdk/wintypes.h"

#ifdef _WIN32
#include <windows.h>
#else

using LPCCH = const CHAR*;
using LPCWCH = const WCHAR*;
using LPBOOL = BOOL*;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// 65001.
UINT GetACP();

// `multiByteCount` -1 converts up to and including the terminating null. With a
// `wideCount` of 0 the required size is returned and nothing is written. Failures return 0
// and set the last error: ERROR_INVALID_PARAMETER (null input, a count of 0 or below -1,
// overlapping buffers, an unknown code page), ERROR_INVALID_FLAGS (any flag but
// MB_ERR_INVALID_CHARS), ERROR_INSUFFICIENT_BUFFER (the output is too small; its contents
// are then unspecified), ERROR_NO_UNICODE_TRANSLATION (ill-formed input with
// MB_ERR_INVALID_CHARS). Without that flag ill-formed input becomes U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);

// The mirror image, with WC_ERR_INVALID_CHARS; `defaultChar` and `usedDefaultChar` must be
// null, as the system requires for UTF-8 (ERROR_INVALID_PARAMETER otherwise). Without the
// flag an unpaired surrogate becomes U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar);

#endif // _WIN32
