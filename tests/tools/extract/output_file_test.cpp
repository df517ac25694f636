// Output files of extract: commit on success, missing directories, Annex B, WAVE and ADTS.
#include "tools/extract/elementary_stream_writer.h"
#include "tools/extract/output_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each test an empty directory of its own and removes it afterwards, so Names() lists just
// what the test's output files left there.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array, and
        // `directory` can be taken from it only after the call.
        char pattern[] = "/tmp/vt_output_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator promises no order; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    Bytes Contents(const std::string& name) const {
        std::ifstream in(directory / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path directory;
};

TEST_F(OutputFileTest, OnlyACommittedFileAppears) {
    std::string reason;
    {
        // The inner scope matters: the destructor runs at its closing brace without a Commit, and
        // the check after it expects the temporary file to be gone.
        OutputFile abandoned;
        ASSERT_TRUE(abandoned.Create(directory / "a.bin", reason)) << reason;
        EXPECT_TRUE(abandoned.Write(Bytes{1, 2, 3}));
        EXPECT_EQ(Names().size(), 1u); // the temporary file, under another name
        EXPECT_NE(Names().front(), "a.bin");
    }
    EXPECT_TRUE(Names().empty());

    OutputFile kept;
    ASSERT_TRUE(kept.Create(directory / "b.bin", reason));
    ASSERT_TRUE(kept.Write(Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(kept.WriteAt(1, Bytes{9, 9}));
    // Offset 3 plus two bytes would end at 5, past the four written. The contents read below still
    // end in 4, so the refused call changed nothing.
    EXPECT_FALSE(kept.WriteAt(3, Bytes{7, 7})); // only over bytes already written
    ASSERT_TRUE(kept.Commit(reason)) << reason;
    EXPECT_EQ(Names(), std::vector<std::string>{"b.bin"});
    EXPECT_EQ(Contents("b.bin"), (Bytes{1, 9, 9, 4}));
    // Revoke works after Commit as well: it removes the file already standing under its final
    // name.
    kept.Revoke();
    EXPECT_TRUE(Names().empty());
}

TEST_F(OutputFileTest, ADirectoryThatIsNotThere) {
    OutputFile file;
    std::string reason;
    EXPECT_FALSE(file.Create(directory / "missing" / "a.bin", reason));
    EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
}

TEST_F(OutputFileTest, AnnexBStartsWithTheParameterSetsOnce) {
    // Each unit follows a four-byte start code. The low five bits of its first byte are the H.264
    // type: 0x67 is 7 (SPS), 0x68 is 8 (PPS), and 0x65 in the frame is 5 (an IDR slice).
    const Bytes sets = {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB};
    const Bytes frame = {0, 0, 0, 1, 0x65, 0x11};
    StreamPlan plan;
    plan.kind = StreamKind::kAnnexB;
    plan.parameterSets = sets;
    std::string reason;
    // The splitter resends them with its first sample: they are not written twice...
    Bytes sentWithSets = sets;
    sentWithSets.insert(sentWithSets.end(), frame.begin(), frame.end());
    OutputFile resent;
    ASSERT_TRUE(resent.Create(directory / "resent.h264", reason));
    ElementaryStreamWriter withSets(plan, resent);
    withSets.Sample(sentWithSets);
    withSets.Sample(frame);
    ASSERT_TRUE(withSets.Finish(reason) && resent.Commit(reason)) << reason;
    // Both writers must end with the same 24 bytes: 12 of parameter sets, then the 6-byte frame
    // twice.
    Bytes expected = sentWithSets;
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(Contents("resent.h264"), expected);
    // ... and go first when the first sample lacks them.
    OutputFile bare;
    ASSERT_TRUE(bare.Create(directory / "bare.h264", reason));
    ElementaryStreamWriter withoutSets(plan, bare);
    withoutSets.Sample(frame);
    withoutSets.Sample(frame);
    ASSERT_TRUE(withoutSets.Finish(reason) && bare.Commit(reason)) << reason;
    EXPECT_EQ(Contents("bare.h264"), expected);
}

TEST_F(OutputFileTest, WaveHeaderCompletedAtTheEnd) {
    StreamPlan plan;
    plan.kind = StreamKind::kWav;
    plan.pcm = {1, 22050, 8};
    std::string reason;
    OutputFile file;
    ASSERT_TRUE(file.Create(directory / "a.wav", reason));
    ElementaryStreamWriter writer(plan, file);
    ASSERT_TRUE(writer.Start());
    writer.Sample(Bytes{0x80, 0x81, 0x82});
    ASSERT_TRUE(writer.Finish(reason) && file.Commit(reason)) << reason;
    const Bytes wav = Contents("a.wav");
    // RIFF chunks are padded to an even length. The data size leaves the pad out (3), while the
    // RIFF size is the file's 48 bytes less the first 8, so 40. Both fit in the low byte of their
    // little-endian fields, so one byte is compared.
    ASSERT_EQ(wav.size(), kWavHeaderSize + 3 + 1); // odd data: one pad byte
    EXPECT_EQ(wav[40], 3);                         // the data chunk's size
    EXPECT_EQ(wav[4], 36 + 3 + 1);                 // the RIFF size counts the pad
    EXPECT_EQ(wav.back(), 0);
}

TEST_F(OutputFileTest, AnAacFrameTooLongForAdtsFailsTheStream) {
    StreamPlan plan;
    plan.kind = StreamKind::kAdts;
    plan.aac = {2, 4, 2};
    std::string reason;
    OutputFile file;
    ASSERT_TRUE(file.Create(directory / "a.aac", reason));
    ElementaryStreamWriter writer(plan, file);
    writer.Sample(Bytes(100, 0));
    // The ADTS frame length has 13 bits and counts the header, so 8191 bytes is the most; 100 fits
    // and 9000 does not. The refusal is looked for in Finish, which must fail although the first
    // frame was fine.
    writer.Sample(Bytes(9000, 0));
    EXPECT_FALSE(writer.Finish(reason));
    EXPECT_NE(reason.find("too long for ADTS"), std::string::npos) << reason;
}

} // namespace
