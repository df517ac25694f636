// Running the built flvsplit the way a user does: a fresh working directory and registry
// file per test, the module found beside the program unless a test says otherwise, and
// media files that FFmpeg makes once per run.
#pragma once

#include "tests/tools/support/process_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path SampleFile();
std::filesystem::path ModuleFile();
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A file FFmpeg made for this run, by name (see the table in flvsplit_fixture.cpp); fails
// the test when FFmpeg cannot make it.
std::filesystem::path GeneratedMedia(const std::string& name);
// The same for a file of the caller's own: `recipe` is FFmpeg's arguments up to the output
// file; one name stands for one recipe throughout the run.
std::filesystem::path GeneratedMedia(const std::string& name,
                                     const std::vector<std::string>& recipe);
// Runs ffmpeg or ffprobe with these arguments ("-v error" is added).
ProcessResult RunFfmpeg(const std::string& program, const std::vector<std::string>& args);

class FlvsplitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // flvsplit with `args`, VT_REGISTRY_FILE naming this test's registry and VT_FLV_MODULE
    // unset, plus `environment`.
    ProcessResult Run(const std::vector<std::string>& args,
                      const EnvironmentChanges& environment = {}) const;
    // A path in this test's scratch directory.
    std::filesystem::path Scratch(const std::string& name) const { return directory / name; }
    const std::filesystem::path& RegistryFile() const { return registryFile; }

private:
    std::filesystem::path directory;
    std::filesystem::path registryFile;
};

// One line on stderr naming the subject, nothing on stdout, and the status.
#define EXPECT_FAILS_WITH(result, status_, subject)                                                \
    do {                                                                                           \
        const ProcessResult& r_ = (result);                                                        \
        EXPECT_EQ(r_.status, status_) << r_.err;                                                   \
        EXPECT_EQ(r_.out, "");                                                                     \
        EXPECT_TRUE(r_.err.starts_with(std::string("flvsplit: ") + (subject) + ": ")) << r_.err;   \
        EXPECT_EQ(Lines(r_.err).size(), 1u) << r_.err;                                             \
    } while (false)
