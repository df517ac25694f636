// vt_wrap_elementary: FLV files of what FFmpeg 5 cannot put into FLV, for the corpus of the
// Windows comparison (the conformance suite makes the same files in process):
//   vt_wrap_elementary hevc 12|13 length|startcodes IN.hevc OUT.flv
//   vt_wrap_elementary mp2 IN.mp2 OUT.flv
#include "tests/tools/support/built_flv.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// An elementary stream of the corpus is a few hundred kilobytes; this refuses anything else.
constexpr std::streamoff kMaxInputBytes = 64 * 1024 * 1024;

bool ReadAll(const char* path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() > kMaxInputBytes) {
        return false;
    }
    in.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteAll(const char* path, const flvtest::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Usage() {
    std::fputs("usage: vt_wrap_elementary hevc 12|13 length|startcodes IN OUT\n"
               "       vt_wrap_elementary mp2 IN OUT\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::uint8_t> input;
    flvtest::Bytes flv;
    if (args.size() == 5 && args[0] == "hevc" && (args[1] == "12" || args[1] == "13") &&
        (args[2] == "length" || args[2] == "startcodes")) {
        if (!ReadAll(argv[4], input)) {
            return Usage();
        }
        flv =
            HevcFlv(input, static_cast<std::uint8_t>(std::stoi(args[1])),
                    args[2] == "length" ? HevcPayload::kLengthPrefixed : HevcPayload::kStartCodes);
    } else if (args.size() == 3 && args[0] == "mp2") {
        if (!ReadAll(argv[2], input)) {
            return Usage();
        }
        flv = Mp2Flv(input);
    } else {
        return Usage();
    }
    if (flv.empty() || !WriteAll(argv[argc - 1], flv)) {
        std::fprintf(stderr, "vt_wrap_elementary: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}
