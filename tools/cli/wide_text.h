// Text at the framework boundary: the framework speaks UTF-16 (WCHAR), the program UTF-8.
#pragma once

#include "platform/sdk/guid.h"
#include "platform/sdk/wintypes.h"

#include <filesystem>
#include <string>
#include <string_view>

using WideString = std::basic_string<WCHAR>;

// Ill-formed input becomes U+FFFD, so every text can be shown.
WideString ToWide(std::string_view utf8);
std::string ToUtf8(const WCHAR* wide);
std::string ToUtf8(std::basic_string_view<WCHAR> wide);
// A file name as the framework's file calls take it, and as the messages show it.
WideString WidePath(const std::filesystem::path& path);
std::string Utf8Path(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view utf8);
// The braced upper-case registry form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string GuidToText(REFGUID guid);
// A HRESULT as 0x%08X.
std::string HresultText(HRESULT hr);
// "WHAT (error 0x%08X)", a reason that names the framework's result.
std::string WithError(std::string_view what, HRESULT hr);
