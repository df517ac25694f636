// The registry calls, with the system's semantics: keys below predefined roots, values by
// name (the empty name or null is the default value), names compared case-insensitively
// and kept in the case they were created with, results as ERROR_* codes.
//
// On Linux the registry is one .reg text file (see registry_text.h) at the place
// registry_store.h describes, shared by every process of the user. Every call works on the
// stored file: a read takes the store's shared lock and reads the file; a change takes the
// exclusive lock, re-reads the file, applies itself and replaces the file atomically. So
// two processes writing at once lose nothing, and what one process writes the next call of
// any process sees. A file that cannot be parsed fails every call with ERROR_BADDB (with a
// one-line message on stderr naming the file and the line) and is never overwritten.
//
// What differs from the system's registry, by design:
// - A key handle names a path, not a key object: it is valid from RegOpenKeyEx or
//   RegCreateKeyEx to RegCloseKey, and each call looks the path up again. Once the key is
//   deleted, calls through the handle fail with ERROR_KEY_DELETED; a key made again at
//   the same path is reached again through the old handle.
// - HKEY_CLASSES_ROOT is a root of its own, not a merged view of the machine and user
//   classes. Volatile keys (REG_OPTION_VOLATILE) are not offered
//   (ERROR_INVALID_PARAMETER). Names with line breaks or unpaired surrogates cannot be
//   stored (ERROR_INVALID_PARAMETER). Last-write times are not kept (reported as zero).
// - A path with a leading backslash or an empty component gives ERROR_BAD_PATHNAME; one
//   trailing backslash is ignored.
// - Sub-keys and values enumerate in case-insensitive name order.
#pragma once

#include "platform/sdk/file_time.h"
#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"

#ifdef _WIN32
#include <windows.h>
#else

struct HKEY__; // never defined: a handle is an opaque value
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPDWORD = DWORD*;
struct SECURITY_ATTRIBUTES; // accepted and ignored
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000003u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000005u)))

// Access rights. A handle opened without a right refuses the calls that need it with
// ERROR_ACCESS_DENIED, as the system does.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
constexpr DWORD REG_OPTION_VOLATILE = 0x1;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types. The store keeps any type's bytes; REG_SZ and REG_DWORD have readable forms.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Opens `subKey` below `key`, making every missing key on the way (KEY_CREATE_SUB_KEY on
// `key` is needed then). `subKey` may be empty (a new handle to `key`) but not null.
// `reserved` must be 0; `className` and `security` are ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist. Null or empty `subKey`: a new handle
// to `key`. *result is null after a failure.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// The predefined roots may be closed (nothing happens); anything else not open gives
// ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY key);

// Stores `size` bytes of `data` as they are: for REG_SZ the size includes the terminator.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
// ERROR_FILE_NOT_FOUND for a missing value. With `data` null and `size` given, *size
// receives the value's size; with a buffer too small, ERROR_MORE_DATA and *size the size
// needed (the buffer's contents are then unspecified).
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes `subKey` (empty: `key` itself) when it has no sub-keys; a key with sub-keys is
// refused with ERROR_ACCESS_DENIED, as by the system, and so is a root.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes `subKey` with everything below it; with `subKey` null, the values and sub-keys
// of `key` but not `key` itself (which needs DELETE, KEY_ENUMERATE_SUB_KEYS and
// KEY_QUERY_VALUE on `key`, and KEY_SET_VALUE when it has values).
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// The index-th sub-key. *nameLength is the buffer's size in characters on entry and the
// name's length without the terminator on return; ERROR_MORE_DATA when the name and its
// terminator do not fit, ERROR_NO_MORE_ITEMS past the last. Keys have no class here (an
// empty one is reported).
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR className, LPDWORD classLength, PFILETIME lastWriteTime);
// The index-th value, with the buffer rules of RegEnumKeyExW for the name and of
// RegQueryValueExW for the data.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);

#endif // _WIN32
