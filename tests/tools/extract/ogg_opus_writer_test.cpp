// Ogg Opus at the byte level: the page CRC, lacing and continued pages of a packet longer
// than a page, granule positions from the TOC byte, and packets that say no duration.
#include "tools/extract/ogg_opus_writer.h"

#include "tests/support/byte_writer.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tools/extract/opus_packet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using flvtest::Bytes;

const Bytes kOpusHead = {'O',  'p',  'u',  's',  'H', 'e', 'a', 'd', 1, 2,
                         0x38, 0x01, 0x80, 0xBB, 0,   0,   0,   0,   0};

struct Page {
    std::uint8_t flags = 0;
    std::int64_t granule = 0;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> lacing;
    std::size_t bodySize = 0;
    bool crcOk = false;
};

std::vector<Page> Pages(const std::string& file) {
    std::vector<Page> pages;
    std::size_t at = 0;
    while (at + 27 <= file.size()) {
        EXPECT_EQ(file.substr(at, 4), "OggS");
        Page page;
        page.flags = static_cast<std::uint8_t>(file[at + 5]);
        std::memcpy(&page.granule, file.data() + at + 6, 8);
        std::memcpy(&page.sequence, file.data() + at + 18, 4);
        std::uint32_t crc = 0;
        std::memcpy(&crc, file.data() + at + 22, 4);
        const auto segments = static_cast<std::uint8_t>(file[at + 26]);
        page.lacing.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 27),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 27 + segments));
        for (const std::uint8_t l : page.lacing) {
            page.bodySize += l;
        }
        const std::size_t size = 27 + segments + page.bodySize;
        Bytes bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + size));
        std::fill_n(bytes.begin() + 22, 4, 0);
        page.crcOk = OggCrc(bytes) == crc;
        pages.push_back(page);
        at += size;
    }
    EXPECT_EQ(at, file.size());
    return pages;
}

class OggOpusWriterTest : public FlvsplitTest {
protected:
    // The pages of the file the packets make; the reason when the writer refuses one.
    std::vector<Page> Write(const std::vector<Bytes>& packets, std::string& failure) {
        OutputFile file;
        const std::filesystem::path path = Scratch("out.opus");
        std::string reason;
        EXPECT_TRUE(file.Create(path, reason)) << reason;
        OggOpusWriter writer(kOpusHead, file);
        EXPECT_TRUE(writer.Start());
        for (const Bytes& packet : packets) {
            if (!writer.Packet(packet, failure)) {
                return {};
            }
        }
        EXPECT_TRUE(writer.Finish());
        EXPECT_TRUE(file.Commit(reason)) << reason;
        return Pages(ReadFile(path));
    }
};

TEST(OggOpusWriterCrcTest, ThePolynomialWithoutReflection) {
    // CRC-32/MPEG-2 differs only by its initial value and final XOR; with both 0 the check
    // value of "123456789" is 0x89A1897F.
    const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(OggCrc(check), 0x89A1897Fu);
    EXPECT_EQ(OggCrc({}), 0u);
}

TEST(OggOpusWriterPacketTest, SamplesFromTheTocByte) {
    const struct {
        Bytes packet;
        std::optional<std::uint32_t> samples;
    } cases[] = {
        {{0xFC}, 960},                // config 31, CELT 20 ms, one frame
        {{0x78, 0x00}, 960},          // config 15, Hybrid 20 ms
        {{0x18}, 2880},               // config 3, SILK 60 ms, one frame
        {{0x19}, 5760},               // code 1: two frames of equal size, 120 ms, the most
        {{0x1A, 0x01}, 5760},         // code 2: two frames of different sizes
        {{0x83, 0x03}, 360},          // config 16 (2.5 ms), code 3 with 3 frames
        {{0x1B, 0x03}, std::nullopt}, // three 60 ms frames exceed 120 ms
        {{0x83, 0x00}, std::nullopt}, // code 3 with no frames
        {{0x83}, std::nullopt},       // code 3 without its count byte
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(OpusPacketSamples(c.packet), c.samples);
    }
}

TEST(OggOpusWriterPacketTest, IdentificationHeaders) {
    EXPECT_TRUE(IsOpusHead(kOpusHead));
    Bytes version2 = kOpusHead;
    version2[8] = 0x10;
    Bytes threeChannelsFamily0 = kOpusHead;
    threeChannelsFamily0[9] = 3;
    Bytes family1WithoutTable = kOpusHead;
    family1WithoutTable[18] = 1;
    Bytes family1 = family1WithoutTable;
    family1.insert(family1.end(), {1, 1, 0, 1});
    EXPECT_FALSE(IsOpusHead(version2));
    EXPECT_FALSE(IsOpusHead(threeChannelsFamily0));
    EXPECT_FALSE(IsOpusHead(family1WithoutTable));
    EXPECT_TRUE(IsOpusHead(family1));
    EXPECT_FALSE(IsOpusHead(Bytes(kOpusHead.begin(), kOpusHead.end() - 1)));
}

TEST_F(OggOpusWriterTest, HeaderPagesThenAudioPagesWithGranules) {
    std::string failure;
    const std::vector<Page> pages = Write({{0xFC, 1, 2}, {0xFC, 3}, {0x18, 4}}, failure);
    ASSERT_EQ(pages.size(), 3u) << failure;
    EXPECT_EQ(pages[0].flags, 0x02); // beginning of stream: the OpusHead alone
    EXPECT_EQ(pages[0].lacing, std::vector<std::uint8_t>{19});
    EXPECT_EQ(pages[1].flags, 0x00); // OpusTags
    EXPECT_EQ(pages[2].flags, 0x04); // the audio, ending the stream
    EXPECT_EQ(pages[2].granule, 960 + 960 + 2880);
    EXPECT_EQ(pages[2].lacing, (std::vector<std::uint8_t>{3, 2, 2}));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].sequence, i);
        EXPECT_TRUE(pages[i].crcOk) << i;
    }
}

TEST_F(OggOpusWriterTest, APacketLongerThanAPageGoesOnInContinuedPages) {
    // 255 * 255 + 10 bytes: one full page without a packet ending on it (granule -1), then
    // the rest in a continued page; 255 * 2 bytes end with a lacing value of 0.
    Bytes huge(255 * 255 + 10, 0);
    huge[0] = 0xFC;
    Bytes even(510, 0);
    even[0] = 0xFC;
    std::string failure;
    const std::vector<Page> pages = Write({huge, even}, failure);
    ASSERT_EQ(pages.size(), 4u) << failure;
    EXPECT_EQ(pages[2].lacing.size(), 255u);
    EXPECT_EQ(pages[2].granule, -1);
    EXPECT_EQ(pages[2].flags, 0x00);
    EXPECT_EQ(pages[3].flags, 0x01 | 0x04);
    EXPECT_EQ(pages[3].lacing, (std::vector<std::uint8_t>{10, 255, 255, 0}));
    EXPECT_EQ(pages[3].granule, 1920);
}

TEST_F(OggOpusWriterTest, APageEndsEachSecondOfAudio) {
    std::string failure;
    const std::vector<Page> pages = Write(std::vector<Bytes>(120, Bytes{0xFC, 0}), failure);
    ASSERT_EQ(pages.size(), 5u) << failure; // 2.4 s of 20 ms packets
    EXPECT_EQ(pages[2].granule, 48000);
    EXPECT_EQ(pages[3].granule, 96000);
    EXPECT_EQ(pages[4].granule, 115200);
}

TEST_F(OggOpusWriterTest, APacketWithoutADurationFailsWithAReason) {
    std::string failure;
    EXPECT_TRUE(Write({{0xFC}, {0x83, 0x00}}, failure).empty());
    EXPECT_EQ(failure, "an Opus packet of 2 bytes does not say its duration");
}

} // namespace
