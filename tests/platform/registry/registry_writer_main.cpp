// The second process of the registry concurrency test: registry_writer PREFIX COUNT makes
// the keys Concurrent\PREFIX\N (N = 0 .. COUNT-1), each with the value "Owner" = PREFIX,
// and deletes the keys Doomed\PREFIX\N, which the test made beforehand. Exit status 0 when
// every call succeeded.
#include "platform/registry/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end()); // ASCII arguments
}

bool Write(const std::u16string& prefix, int index) {
    const std::u16string number = Widen(std::to_string(index));
    HKEY key = nullptr;
    const std::u16string path = u"Concurrent\\" + prefix + u"\\" + number;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status =
            RegSetValueExW(key, u"Owner", 0, REG_SZ, reinterpret_cast<const BYTE*>(prefix.c_str()),
                           static_cast<DWORD>((prefix.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) {
        const std::u16string doomed = u"Doomed\\" + prefix + u"\\" + number;
        status = RegDeleteKeyW(HKEY_CLASSES_ROOT, doomed.c_str());
    }
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "registry_writer: key %d: error %ld\n", index,
                     static_cast<long>(status));
    }
    return status == ERROR_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: registry_writer PREFIX COUNT\n");
        return 2;
    }
    const std::u16string prefix = Widen(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        if (!Write(prefix, i)) {
            return 1;
        }
    }
    return 0;
}
