// The module's INI file: named after the module, beside it.
#include "module/flv_module.h"
#include "platform/win32/module_path.h"

#include <cstdio>

bool ModuleIniPath(char (&path)[kModulePathChars]) {
    char modulePath[kModulePathChars];
    const DWORD length = GetModuleFileNameA(ThisModule(), modulePath, kModulePathChars);
    // A length equal to the buffer size means the path was cut off.
    if (length == 0 || length >= static_cast<DWORD>(kModulePathChars)) {
        return false;
    }
    // `drive` has room for a letter, a colon and the terminator.
    char drive[3], dir[256], name[256], ext[256];
    if (_splitpath_s(modulePath, drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext,
                     sizeof ext) != 0) {
        return false;
    }
    // snprintf returns the length it needed, so 260 or more means truncation. C:\f\a.ax becomes
    // C:\f\a.ini.
    const int written = std::snprintf(path, kModulePathChars, "%s%s%s.ini", drive, dir, name);
    return written > 0 && written < kModulePathChars;
}
