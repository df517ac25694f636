// flvsplit register, unregister and render: the graph built from the registry alone, and
// the places the program finds the module.
#include "flv/flv_format.h"
#include "tests/tools/support/flvsplit_fixture.h"

namespace {

using RenderTest = FlvsplitTest;

// The steps share one registry file and depend on their order: render must fail while nothing is
// registered, work after register, and fail with the same advice after unregister.
TEST_F(RenderTest, RenderNeedsRegistrationAndThenPlaysTheFile) {
    const std::string sample = SampleFile().string();
    const ProcessResult before = Run({"render", sample});
    EXPECT_FAILS_WITH(before, 1, sample);
    EXPECT_NE(before.err.find("run flvsplit register first"), std::string::npos) << before.err;

    const ProcessResult registered = Run({"register"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    // The whole of stdout is compared, final newline included.
    EXPECT_EQ(registered.out, "registered " + ModuleFile().string() + "\n");
    // The registry now names the module beside the program as the filter's server.
    EXPECT_NE(ReadFile(RegistryFile()).find(ModuleFile().string()), std::string::npos);

    const ProcessResult rendered = Run({"render", sample});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(rendered.err, "");
    // Kept in a named string because the list below holds only a pointer into it; a temporary
    // would be gone before the loop reads it.
    const std::string checkBytes = "check bytes \"" + std::string(kFlvCheckBytes) + "\"";
    for (const char* expected :
         {checkBytes.c_str(), "source filter     {E436EBB5-524F-11CE-9F53-0020AF0BA770}",
          "splitter          Vantrel FLV Splitter {6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}",
          "Video             -> null sink: H.264 (AVC1), 50 samples",
          "Audio             -> null sink: AAC, 88 samples"}) {
        EXPECT_NE(rendered.out.find(expected), std::string::npos) << expected << "\n"
                                                                  << rendered.out;
    }
    EXPECT_NE(rendered.out.find("module            " + ModuleFile().string()), std::string::npos)
        << rendered.out;

    // A file the check bytes do not take.
    WriteFile(Scratch("not.flv"), ReadFile(SampleFile()).replace(0, 3, "XYZ"));
    // Only the first three bytes, the FLV signature, were overwritten, and the filter is still
    // registered. The failure therefore comes from the check bytes not matching.
    const ProcessResult foreign = Run({"render", Scratch("not.flv").string()});
    EXPECT_FAILS_WITH(foreign, 1, Scratch("not.flv").string());

    // Removes the registration again; the next render must fail as the very first one did.
    ASSERT_EQ(Run({"unregister"}).status, 0);
    const ProcessResult after = Run({"render", sample});
    EXPECT_FAILS_WITH(after, 1, sample);
    EXPECT_NE(after.err.find("run flvsplit register first"), std::string::npos) << after.err;
}

// Pacing may change when samples arrive but not how many: the counts are those of the unpaced
// render. At 20x the 2.08 s sample needs only about 0.1 s, which keeps the test short.
TEST_F(RenderTest, RealtimeRenderingPacesTheSinksAndDeliversTheSameSamples) {
    ASSERT_EQ(Run({"register"}).status, 0);
    const std::string sample = SampleFile().string();
    const ProcessResult paced = Run({"render", sample, "--realtime", "--rate", "20"});
    ASSERT_EQ(paced.status, 0) << paced.err;
    for (const char* expected : {"sinks render      in real time, at 20x real speed",
                                 "Video             -> null sink: H.264 (AVC1), 50 samples",
                                 "Audio             -> null sink: AAC, 88 samples"}) {
        EXPECT_NE(paced.out.find(expected), std::string::npos) << expected << "\n" << paced.out;
    }
    // The line about pacing appears only with --realtime.
    const ProcessResult unpaced = Run({"render", sample});
    EXPECT_EQ(unpaced.out.find("sinks render"), std::string::npos) << unpaced.out;

    struct Usage {
        std::vector<std::string> args;
        const char* message;
    };
    // The first case has a valid rate but lacks --realtime; the second has --realtime, and 0 is
    // refused because the rate must be above it.
    const Usage usages[] = {
        {{"render", sample, "--rate", "20"}, "--rate paces the sinks: it needs --realtime"},
        {{"render", sample, "--realtime", "--rate", "0"}, "--rate needs a decimal number above 0"},
    };
    for (const Usage& usage : usages) {
        SCOPED_TRACE(usage.message);
        const ProcessResult refused = Run(usage.args);
        // Wrong usage exits with 2, unlike the failures elsewhere in these tests, which exit with
        // 1.
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(usage.message), std::string::npos) << refused.err;
    }
}

TEST_F(RenderTest, RenderFollowsTheRegisteredModuleFile) {
    // Registered from a copy elsewhere: render loads that copy, whatever is beside flvsplit.
    const std::filesystem::path copy = Scratch("elsewhere") / "VTFLVSplitter.ax";
    // copy_file does not create missing directories, so the parent has to exist first.
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(ModuleFile(), copy);
    ASSERT_EQ(Run({"register", "--module", copy.string()}).status, 0);
    const ProcessResult rendered = Run({"render", SampleFile().string()});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    // The copy has the same content as the module beside the program, so the printed path is what
    // tells which of the two was loaded.
    EXPECT_NE(rendered.out.find("module            " + copy.string()), std::string::npos)
        << rendered.out;
    // Once that copy is gone, COM cannot load the registered server.
    std::filesystem::remove(copy);
    // The registry still names the deleted copy. Failing here shows that render does not fall back
    // to the module beside the program, which is still there.
    EXPECT_FAILS_WITH(Run({"render", SampleFile().string()}), 1, SampleFile().string());
}

// Each step sets a working module against one that cannot load, so the exit status alone shows
// which source won.
TEST_F(RenderTest, TheModuleIsFoundByOptionThenEnvironmentThenBesideTheProgram) {
    const std::string sample = SampleFile().string();
    // This path is never created, so any run that uses it must fail.
    const std::string missing = Scratch("missing.ax").string();
    // Beside the program (the fixture unsets VT_FLV_MODULE).
    EXPECT_EQ(Run({"info", sample}).status, 0);
    // The environment wins over the default...
    const ProcessResult fromEnvironment = Run({"info", sample}, {{"VT_FLV_MODULE", missing}});
    // The module beside the program would have worked, so a failure that names the missing path
    // proves that the variable was used.
    EXPECT_FAILS_WITH(fromEnvironment, 1, missing);
    // ... and the option over the environment.
    EXPECT_EQ(Run({"info", sample, "--module", ModuleFile().string()}, {{"VT_FLV_MODULE", missing}})
                  .status,
              0);
    // A file that is not a module.
    const ProcessResult notModule = Run({"register", "--module", sample});
    EXPECT_FAILS_WITH(notModule, 1, sample);
}

} // namespace
