// Scratch files for the tests, and a registry of its own for each test: a fresh directory
// holding the registry file, named to the platform through VT_REGISTRY_FILE for the
// fixture's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

// A fresh directory, removed with everything in it at the end of the scope.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

class TemporaryRegistry {
public:
    TemporaryRegistry();
    ~TemporaryRegistry();
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

    const std::filesystem::path& Directory() const { return directory.Path(); }
    const std::filesystem::path& File() const { return file; }

private:
    TemporaryDirectory directory;
    std::filesystem::path file;
    std::optional<std::string> previous; // VT_REGISTRY_FILE before the fixture
};

class RegistryTest : public ::testing::Test {
protected:
    TemporaryRegistry registry;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& text);
