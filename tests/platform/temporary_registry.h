// A registry of its own for each test: a fresh directory holding the registry file, named
// to the platform through VT_REGISTRY_FILE for the fixture's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

class TemporaryRegistry {
public:
    TemporaryRegistry();
    ~TemporaryRegistry();
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

    const std::filesystem::path& Directory() const { return directory; }
    const std::filesystem::path& File() const { return file; }

private:
    std::filesystem::path directory;
    std::filesystem::path file;
    std::optional<std::string> previous; // VT_REGISTRY_FILE before the fixture
};

class RegistryTest : public ::testing::Test {
protected:
    TemporaryRegistry registry;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& text);
