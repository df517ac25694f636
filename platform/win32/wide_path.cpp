/*
 * Turns a UTF-16 name into a filesystem path and reports failures as HRESULTs; outside Windows it
 * converts strictly to UTF-8 first, so an unpaired surrogate is refused, not replaced.
 */
#include "platform/win32/wide_path.h"

#include "platform/win32/utf_convert.h"

#include <new>

HRESULT PathFromWide(LPCOLESTR name, std::filesystem::path& path) {
    if (!name) {
        return E_POINTER;
    }
    try {
#ifdef _WIN32
        path = std::filesystem::path(name);
#else
        std::string utf8;
        if (!WideToUtf8(name, utf8, UtfErrors::Fail)) {
            return E_INVALIDARG;
        }
        path = std::filesystem::path(std::move(utf8));
#endif
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
