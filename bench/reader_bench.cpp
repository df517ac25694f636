// Throughput of the byte reader over the memory-mapped file source: tag-header parsing
// through BitRead (one byte fetch at a time, served from the 2048-byte window) and payload
// reads of whole tags.
#include "flv/flv_format.h"
#include "flv/flv_tag_reader.h"
#include "platform/source/file_async_reader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Builds the splitter file into the inherited `file` member, with the cache size the benchmarks
// are meant to measure. A source that cannot be opened aborts the run, so a failure never shows up
// as a very fast result.
class BenchTagReader : public CFLVTagReader {
public:
    explicit BenchTagReader(IAsyncReader* source) {
        HRESULT hr = E_FAIL;
        file = std::make_unique<CBaseSplitterFileEx>(source, hr, kFlvReaderCacheSize);
        if (FAILED(hr)) {
            std::abort();
        }
    }
    CBaseSplitterFileEx& File() { return *file; }

protected:
    // Neither hook ever asks for a stop, so the loops below end only when ReadTag returns false.
    bool IsCommandPending() override { return false; }
    bool CanBeInterrupted() override { return false; }
};

// Appends the low `bytes` bytes of `v`, most significant first, as FLV stores its integers: 0x1234
// in 3 bytes gives 00 12 34. Higher bytes are dropped.
void PutU32(std::vector<BYTE>& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
}

// An FLV of `tags` audio tags of `payload` data bytes each.
std::filesystem::path WriteFlv(int tags, std::uint32_t payload) {
    std::vector<BYTE> bytes = {'F', 'L', 'V', 1, 4, 0, 0, 0, 9};
    std::uint32_t previous = 0;
    for (int i = 0; i < tags; ++i) {
        // A record opens with the size of the tag before it, 0 for the first. The last tag's size
        // is written after the loop.
        PutU32(bytes, previous, 4);
        PutU32(bytes, kFlvTagAudio, 1);
        PutU32(bytes, payload, 3);
        // Only 24 bits of the time are kept and the extension byte stays 0. The longest file here
        // ends at 199999 * 23 = 4599977, well below 2^24.
        PutU32(bytes, static_cast<std::uint32_t>(i) * 23, 3);
        PutU32(bytes, 0, 4); // extension + stream id
        // The sub-header byte counts as payload, so `payload - 1` filler bytes follow and
        // `payload` must be at least 1.
        bytes.push_back(0x2F);
        bytes.insert(bytes.end(), payload - 1, 0x55);
        previous = payload + kFlvTagHeaderSize;
    }
    PutU32(bytes, previous, 4);
    const auto path = std::filesystem::temp_directory_path() /
                      ("vt_reader_bench_" + std::to_string(tags) + "_" + std::to_string(payload));
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

ComPtr<CFileAsyncReader> OpenSource(const std::filesystem::path& path) {
    ComPtr<CFileAsyncReader> source;
    if (FAILED(CFileAsyncReader::Create(path, source))) {
        std::abort();
    }
    return source;
}

void TagHeaderParsing(benchmark::State& state) {
    const auto path = WriteFlv(200000, 32);
    auto source = OpenSource(path);
    LONGLONG bytes = 0;
    for (auto _ : state) {
        BenchTagReader reader(source.Get());
        auto& file = reader.File();
        file.Seek(kFlvHeaderSize);
        FlvTag tag{};
        while (reader.ReadTag(tag, false)) {
            FlvAudioTagHeader audio{};
            benchmark::DoNotOptimize(reader.ReadTag(audio));
            benchmark::DoNotOptimize(audio);
            // The sub-header is already consumed and is part of dataSize: for 32 data bytes, 31
            // are left to pass over before the next record.
            file.Seek(file.GetPos() + tag.dataSize - kFlvMediaSubHeaderSize);
        }
        // Counts the whole file although the payloads are skipped, so the rate is file length
        // covered, not bytes fetched.
        bytes += file.GetLength();
    }
    state.SetBytesProcessed(bytes);
    std::filesystem::remove(path);
}
BENCHMARK(TagHeaderParsing)->Unit(benchmark::kMillisecond);

void PayloadRead(benchmark::State& state) {
    const auto payload = static_cast<std::uint32_t>(state.range(0));
    // 64 MiB of payload whatever the tag size: 65536 tags of 1024 bytes, 256 tags of 256 KiB. The
    // results for the different arguments are therefore comparable.
    const auto path = WriteFlv(static_cast<int>((64u << 20) / payload), payload);
    auto source = OpenSource(path);
    // Each tag has exactly `payload` data bytes, so one buffer fits them all and no allocation is
    // timed.
    std::vector<BYTE> buffer(payload);
    LONGLONG bytes = 0;
    for (auto _ : state) {
        BenchTagReader reader(source.Get());
        auto& file = reader.File();
        file.Seek(kFlvHeaderSize);
        FlvTag tag{};
        while (reader.ReadTag(tag, true)) {
            benchmark::DoNotOptimize(file.ByteRead(buffer.data(), tag.dataSize));
            benchmark::DoNotOptimize(buffer.data());
        }
        bytes += file.GetLength();
    }
    state.SetBytesProcessed(bytes);
    std::filesystem::remove(path);
}
BENCHMARK(PayloadRead)->Arg(1024)->Arg(16 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
