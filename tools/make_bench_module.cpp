// Writes the inputs of scripts/benchmark.sh: the largest module four tracks
// allow, and a file of any size that opens with a valid header, so a run
// over either shows how time follows the input's size while memory stays
// flat. The big file is written a chunk at a time, never held whole.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "modbuild/module_builder.h"

namespace {

using namespace quillfern::modbuild;

constexpr int kAllPatterns = 128;
constexpr std::size_t kAllSamples = 31;
constexpr std::size_t kFillChunk = std::size_t{1} << 20;

// Every pattern stored and played, orders 0..127, and 31 samples of
// 65,535 words each.
std::vector<std::uint8_t> largestModule() {
    return standardModule(kAllPatterns, kAllSamples * kMaxSampleWords * 2);
}

bool parseSize(std::string_view text, std::uint64_t& size) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, size);
    return error == std::errc{} && stop == end;
}

void write(std::ofstream& out, const std::uint8_t* bytes, std::size_t count) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

// The largest module, cut short when the size asks for less, and after it
// noise up to the size. Only the first 1,084 bytes have to read as a header.
bool writeHeaderFile(const std::string& path, std::uint64_t size) {
    const std::vector<std::uint8_t> module = largestModule();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, module.size()));
    write(out, module.data(), head);
    const std::vector<std::int8_t> noise = rawSampleData(kFillChunk, 0xB16F11E);
    const auto* fill = reinterpret_cast<const std::uint8_t*>(noise.data());
    for (std::uint64_t left = size - head; left > 0 && out;) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kFillChunk));
        write(out, fill, take);
        left -= take;
    }
    out.close();
    if (out.fail()) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_bench_module largest OUTPUT_PATH\n"
                 "       make_bench_module header OUTPUT_PATH SIZE\n");
    return 2;
}

int report(bool written, const std::string& path, std::uint64_t size) {
    if (!written) {
        std::fprintf(stderr, "make_bench_module: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(size));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "largest") {
        const std::vector<std::uint8_t> bytes = largestModule();
        return report(writeFile(args[1], bytes), args[1], bytes.size());
    }
    if (args.size() == 3 && args[0] == "header") {
        std::uint64_t size = 0;
        const std::size_t headerBytes = layoutFor(false).patternsOffset;
        if (!parseSize(args[2], size) || size < headerBytes) {
            std::fprintf(stderr, "make_bench_module: SIZE must be a byte count of at least %zu\n",
                         headerBytes);
            return 2;
        }
        return report(writeHeaderFile(args[1], size), args[1], size);
    }
    return usage();
}
