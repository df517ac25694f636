// fuzz_seeds DIR: writes the seed inputs of every target into DIR/<target>/. The
// FFmpeg-made seeds come from scripts/fuzz.sh.
#include "fuzz/seed_inputs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    // Wrong usage exits with 2, a failed write with 1, so a calling script can tell them apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    for (const SeedInput& seed : MakeSeedInputs()) {
        const std::filesystem::path dir = root / std::string(seed.target);
        std::error_code error;
        // The error is deliberately not checked: without the directory the open below fails, and
        // the stream test reports it.
        std::filesystem::create_directories(dir, error);
        // Truncation replaces a seed left by an earlier run.
        std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}
