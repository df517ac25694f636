/*
 * Finds the class object for a CLSID and creates instances through it. CoGetClassObject asks the
 * built-in table first and turns to the registry only when the class is not there; the registry
 * yields a module path, which GetInprocClassObject takes to obtain the factory. CoCreateInstance
 * is a thin layer on top that uses the factory once and lets it go. The calling thread must have
 * COM initialised.
 */
#include "platform/com/com_activation.h"

#include "platform/com/builtin_class_factory.h"
#include "platform/com/builtin_classes.h"
#include "platform/com/com_ptr.h"
#include "platform/com/inproc_modules.h"
#include "platform/registry/registry.h"
#include "platform/sdk/hresult.h"
#include "platform/win32/utf_convert.h"

#include <new>
#include <string>
#include <vector>

namespace {

// Longer module paths than the system's own limit are not followed.
constexpr DWORD kMaxModulePathChars = 4096;

// Closes its key at the end of the scope, which covers the several early returns of
// RegisteredModulePath.
class KeyHolder {
public:
    KeyHolder() = default;
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    ~KeyHolder() {
        if (key != nullptr) {
            RegCloseKey(key);
        }
    }
    // Hands out the bare slot without closing a key already in it, so use it once per holder.
    PHKEY Receive() { return &key; }
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

HRESULT ResultOfRegistryError(LSTATUS status) {
    // A missing key or value means that the class is not registered; other errors mean that the
    // registry could not be read.
    return status == ERROR_FILE_NOT_FOUND ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
}

// The module file registered for the class: the default value of its InprocServer32 key.
HRESULT RegisteredModulePath(REFCLSID clsid, std::string& path) {
    // A GUID in text form has 32 hex digits, 4 hyphens and 2 braces, which makes 38 characters
    // plus the terminator.
    OLECHAR clsidText[39];
    StringFromGUID2(clsid, clsidText, 39);
    const std::u16string keyName = u"CLSID\\" + std::u16string(clsidText) + u"\\InprocServer32";
    KeyHolder key;
    LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, key.Receive());
    if (status != ERROR_SUCCESS) {
        return ResultOfRegistryError(status);
    }
    std::vector<WCHAR> text(kMaxModulePathChars + 1);
    DWORD type = REG_NONE;
    // The size is in bytes on the way in and, after the query, the number of bytes stored.
    DWORD size = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    status = RegQueryValueExW(key.Get(), nullptr, nullptr, &type,
                              reinterpret_cast<LPBYTE>(text.data()), &size);
    if (status == ERROR_MORE_DATA) {
        return CO_E_DLLNOTFOUND;
    }
    if (status != ERROR_SUCCESS) {
        return ResultOfRegistryError(status);
    }
    if (type != REG_SZ) {
        return REGDB_E_CLASSNOTREG;
    }
    // Stored strings may or may not include their terminator, so the text is cut at the first
    // null, if there is one. "/a.so" stored with its terminator is 12 bytes, or 6 units, and is
    // cut to 5.
    std::u16string_view value(text.data(), size / sizeof(WCHAR));
    if (const std::size_t end = value.find(u'\0'); end != std::u16string_view::npos) {
        value = value.substr(0, end);
    }
    // Only absolute paths are accepted, so a lookup never depends on the current directory. Text
    // that is not valid UTF-16 is refused and not patched up.
    if (!WideToUtf8(value, path, UtfErrors::Fail) || path.empty() || path.front() != '/') {
        return CO_E_DLLNOTFOUND;
    }
    return S_OK;
}

HRESULT BuiltinClassObject(BuiltinClassCreator creator, REFIID iid, void** object) {
    IClassFactory* created = nullptr;
    const HRESULT hr = CreateBuiltinClassFactory(creator, &created);
    if (FAILED(hr)) {
        return hr;
    }
    // Attach takes over the reference the factory was created with. It is dropped on return,
    // leaving just the one QueryInterface added for the caller, or destroying the factory if the
    // query failed.
    const ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Attach(created);
    return factory->QueryInterface(iid, object);
}

bool ComInitialized() {
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    // On a thread without an apartment this call returns CO_E_NOTINITIALIZED. The type and
    // qualifier are required outputs and are not used.
    return CoGetApartmentType(&type, &qualifier) == S_OK;
}

} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* serverInfo, REFIID iid,
                         LPVOID* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!ComInitialized()) {
        return CO_E_NOTINITIALIZED;
    }
    // A server description asks for activation on another machine, which is not offered here.
    if (context == 0 || serverInfo != nullptr) {
        return E_INVALIDARG;
    }
    // Only in-process servers can be created, so a context without an in-process bit finds no
    // class.
    if ((context & CLSCTX_INPROC) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    try {
        // Looking here first means that a registry entry cannot replace a built-in class.
        if (const BuiltinClassCreator creator = FindBuiltinClass(clsid)) {
            return BuiltinClassObject(creator, iid, object);
        }
        std::string path;
        const HRESULT hr = RegisteredModulePath(clsid, path);
        if (FAILED(hr)) {
            return hr;
        }
        // The path and the registry text above allocate memory, and the handler below keeps a
        // failed allocation from leaving a COM function as an exception.
        return GetInprocClassObject(path, clsid, iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    // The null check and the clearing of the result come before this call, so a failed activation
    // leaves the caller with a null pointer.
    const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                        reinterpret_cast<void**>(factory.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
    FreeUnusedInprocModules();
}
