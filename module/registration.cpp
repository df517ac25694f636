/*
 * Maintains the entries under HKEY_CLASSES_ROOT by which an FLV stream is recognised from its
 * first bytes, and leaves the registration of the class itself to RegisterModuleServers, whose
 * last argument selects adding or removing. The results of the media type steps are not looked at,
 * so deleting a key that does not exist does not stop the rest, and the HRESULT returned is that
 * of the server step alone.
 */
#include "module/registration.h"

#include "flv/flv_format.h"
#include "module/flv_module.h"
#include "platform/baseclasses/server_registration.h"
#include "platform/registry/registry.h"
#include "platform/sdk/media_guids.h"

#include <string>
#include <string_view>

namespace {

using WideString = std::basic_string<WCHAR>;

// Widens char by char without a code page, which is correct for ASCII text only.
WideString FromAscii(std::string_view text) {
    return WideString(text.begin(), text.end());
}

// Creates `path` and sets the named string value in it.
LONG CreateKey(const WideString& path, const WCHAR* valueName, const WCHAR* value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The size is in bytes and includes the terminator: three characters of two bytes each give 2
    // * (3 + 1) = 8.
    const auto bytes =
        static_cast<DWORD>(sizeof(WCHAR) * (std::char_traits<WCHAR>::length(value) + 1));
    result = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    RegCloseKey(key);
    return result;
}

// Opens `path` and deletes its sub-key `subKey`, which must have no sub-keys of its own.
LONG DeleteSubKey(const WideString& path, const WideString& subKey) {
    HKEY key = nullptr;
    // Opens without creating, so a missing parent ends here with an error and the registry
    // unchanged.
    LONG result = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    result = RegDeleteKeyW(key, subKey.c_str());
    RegCloseKey(key);
    return result;
}

const WideString kMediaType = WIDE("Media Type\\");

WideString FlvStreamKey() {
    return kMediaType + GuidText(MEDIATYPE_Stream) + WIDE("\\") + GuidText(kSubtypeFlvStream);
}

} // namespace

HRESULT RegisterFlvSplitter() {
    // The check bytes take the place of an extension mapping for ".FLV".
    DeleteSubKey(kMediaType + WIDE("Extensions\\"), WIDE(".FLV"));
    // Both calls name the same key: the second opens what the first created, and registering again
    // overwrites the values.
    CreateKey(FlvStreamKey(), WIDE("0"), FromAscii(kFlvCheckBytes).c_str());
    CreateKey(FlvStreamKey(), WIDE("Source Filter"), GuidText(CLSID_AsyncReader).c_str());
    // Removes the subtype's entry under the null major type, leaving the one under
    // MEDIATYPE_Stream.
    DeleteSubKey(kMediaType + GuidText(GUID_NULL), GuidText(kSubtypeFlvStream));
    return RegisterModuleServers(g_Templates, g_cTemplates, ThisModule(), true);
}

HRESULT UnregisterFlvSplitter() {
    // Only the FLV subtype's key goes; its parent stays, as other stream formats keep their
    // entries there.
    DeleteSubKey(kMediaType + GuidText(MEDIATYPE_Stream), GuidText(kSubtypeFlvStream));
    return RegisterModuleServers(g_Templates, g_cTemplates, ThisModule(), false);
}
