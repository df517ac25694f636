// Scratch directories and a registry of its own for each test.
#include "temporary_registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-platform-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path = pattern;
}

// The error_code overload reports a failed removal instead of throwing, since an exception leaving
// a destructor would end the process.
TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

TemporaryRegistry::TemporaryRegistry() : file(directory.Path() / "registry.reg") {
    if (const char* old = std::getenv("VT_REGISTRY_FILE")) {
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        previous = old;
    }
    ::setenv("VT_REGISTRY_FILE", file.c_str(), 1);
}

// The body runs before the members are destroyed, so the variable stops naming the file before its
// directory goes. A variable that was unset is unset again, not left empty.
TemporaryRegistry::~TemporaryRegistry() {
    if (previous) {
        ::setenv("VT_REGISTRY_FILE", previous->c_str(), 1);
    } else {
        ::unsetenv("VT_REGISTRY_FILE");
    }
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
