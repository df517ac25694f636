/*
 * Gives a test a registry file path in a new directory through VT_REGISTRY_FILE, then restores the
 * variable and deletes the directory. The environment belongs to the whole process, so nested
 * objects must end in reverse order of creation. Two helpers read and write files as raw bytes.
 */
#include "temporary_registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

TemporaryRegistry::TemporaryRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-registry-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a mutable string.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory");
    directory = pattern;
    file = directory / "registry.reg";
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (const char* old = std::getenv("VT_REGISTRY_FILE"))
        previous = old;
    ::setenv("VT_REGISTRY_FILE", file.c_str(), 1);
}

TemporaryRegistry::~TemporaryRegistry() {
    if (previous)
        ::setenv("VT_REGISTRY_FILE", previous->c_str(), 1);
    else
        ::unsetenv("VT_REGISTRY_FILE");
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
