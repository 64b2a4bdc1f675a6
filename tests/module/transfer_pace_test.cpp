// The sample data moves in transfers that start at one chunk and grow by
// how fast the ones before went, and the screen is brought up to date
// before every call that may block; the chunks and their reports stay
// those of a copy in 32,767-byte steps whatever the speed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos_screens/screen_rows.h"
#include "modbuild/module_builder.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CountingDisplay;
using testing::CurrentDirectoryScope;
using testing::FakeClock;
using testing::TempDir;
using testing::TestRig;

constexpr std::size_t kChunk = 32767;

// Transfers that take as long as on storage moving `bytesPerSecond`: the
// test's clock moves on by that time during each copy, read and write.
// 0 leaves it standing.
class TimedCopies : public FaultSeam {
public:
    TimedCopies(DiskServices& real, FakeClock& clock, double bytesPerSecond)
        : FaultSeam(real), clock_(clock), bytesPerSecond_(bytesPerSecond) {}

    FileErrorCode copyBlock(FileNumber from, FileNumber to, std::size_t count, std::size_t step,
                            std::size_t& moved) override {
        take(count);
        return FaultSeam::copyBlock(from, to, count, step, moved);
    }
    FileErrorCode readBlock(FileNumber number, std::span<std::uint8_t> buffer) override {
        take(buffer.size());
        return FaultSeam::readBlock(number, buffer);
    }
    FileErrorCode writeBlock(FileNumber number, std::span<const std::uint8_t> data) override {
        take(data.size());
        return FaultSeam::writeBlock(number, data);
    }
    FileErrorCode readBlocks(FileNumber number, std::span<std::uint8_t> buffer, std::size_t step,
                             std::size_t& done) override {
        take(buffer.size());
        return FaultSeam::readBlocks(number, buffer, step, done);
    }
    FileErrorCode writeBlocks(FileNumber number, std::span<const std::uint8_t> data,
                              std::size_t step, std::size_t& done) override {
        take(data.size());
        return FaultSeam::writeBlocks(number, data, step, done);
    }

private:
    void take(std::size_t bytes) {
        if (bytesPerSecond_ > 0) {
            const double nanoseconds = static_cast<double>(bytes) * 1e9 / bytesPerSecond_;
            clock_.advance(std::chrono::nanoseconds(std::llround(nanoseconds)));
        }
    }
    FakeClock& clock_;
    double bytesPerSecond_;
};

std::vector<std::size_t> copySizes(const FaultSeam& disk) {
    return disk.byteCountsOf(DiskOperation::CopyBlock);
}

// One run of a module with two patterns and `sampleBytes` of sample data
// on storage of the given speed, with room for 8 MiB transfers unless
// `memory` says less.
struct PacedRun {
    TempDir dir;
    TestRig rig;
    TimedCopies disk;
    RunResult result;

    PacedRun(std::size_t sampleBytes, double bytesPerSecond,
             std::uint32_t memory = std::uint32_t(64) << 20, int patterns = 2)
        : disk(rig.posixDisk, rig.clock, bytesPerSecond) {
        rig.use(disk);
        const std::vector<std::uint8_t> module = modbuild::standardModule(patterns, sampleBytes);
        dir.writeFile("SONG.MOD", std::string(module.begin(), module.end()));
        rig.memory.setBytes(memory);
        CurrentDirectoryScope scope(dir.path());
        result = rig.run({"song", "out", "1", "2"});
    }
};

std::vector<std::size_t> chunks(std::initializer_list<std::size_t> counts) {
    std::vector<std::size_t> bytes;
    for (std::size_t count : counts) {
        bytes.push_back(count * kChunk);
    }
    return bytes;
}

std::vector<std::size_t> operator+(std::vector<std::size_t> first, std::size_t last) {
    first.push_back(last);
    return first;
}

TEST(TransferPace, TransfersStartAtOneChunkAndGrowAsTheSpeedOfTheOnesBeforeAllows) {
    constexpr std::uint32_t kThreeChunks = 100000;
    struct Case {
        double bytesPerSecond;  // 0: too fast to time
        std::size_t fullChunks;
        std::size_t lastChunk;
        std::uint32_t memory;
        std::vector<std::size_t> transfers;  // bytes of each
    };
    const std::uint32_t ample = std::uint32_t(64) << 20;
    const Case cases[] = {
        // Storage too fast to time, or fast enough for the cap: doubling
        // from one chunk, the last chunk with the last full ones.
        {0, 300, 10, ample, chunks({1, 2, 4, 8, 16, 32, 64, 128}) + (45 * kChunk + 10)},
        {300e6, 300, 10, ample, chunks({1, 2, 4, 8, 16, 32, 64, 128}) + (45 * kChunk + 10)},
        // Doubling reaches 8 MiB (256 chunks) and goes no further.
        {0, 600, 0, ample, chunks({1, 2, 4, 8, 16, 32, 64, 128, 256, 89})},
        // 150 MB/s moves 4.95 MB in 33 ms: 151 whole chunks.
        {150e6, 700, 10, ample,
         chunks({1, 2, 4, 8, 16, 32, 64, 128, 151, 151}) + (143 * kChunk + 10)},
        // 3 MB/s moves 99,000 bytes in 33 ms: 3 chunks; the last chunk
        // alone when the transfer before has no room for it.
        {3e6, 30, 100, ample, chunks({1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}) + 100},
        // Slower than a chunk a frame: one chunk at a time.
        {1e5, 12, 100, ample, chunks({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) + 100},
        // Memory for three chunks: no transfer holds more.
        {0, 12, 100, kThreeChunks, chunks({1, 2, 3, 3, 3}) + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytesPerSecond) + " B/s, " + std::to_string(c.fullChunks) +
                     " chunks, memory " + std::to_string(c.memory));
        const std::size_t sampleBytes = c.fullChunks * kChunk + c.lastChunk;
        PacedRun slow(sampleBytes, 1e3, c.memory);
        PacedRun paced(sampleBytes, c.bytesPerSecond, c.memory);
        ASSERT_EQ(paced.result.exitStatus, 0);
        EXPECT_EQ(copySizes(paced.disk), c.transfers);
        // The same reports, one a chunk, as a copy of one chunk at a time.
        EXPECT_EQ(copySizes(slow.disk).size(), c.fullChunks + (c.lastChunk > 0 ? 1 : 0));
        EXPECT_EQ(paced.rig.display.statusRows(), slow.rig.display.statusRows());
        EXPECT_TRUE(paced.dir.readFile("OUT.MOD").substr(1084 + 2048) ==
                    paced.dir.readFile("SONG.MOD").substr(1084 + 2048));
    }
}

// A transfer of patterns counts its bytes once, over the time of its read
// and its write: on storage that reads and writes 300 KB/s each, patterns
// go at 150 KB/s, 4,950 bytes in 33 ms, so no transfer after the first
// few holds more than 4 of them.
TEST(TransferPace, PatternTransfersGrowByTheSpeedOfTheirReadsAndWrites) {
    struct Case {
        double bytesPerSecond;
        std::vector<std::size_t> patternsEach;
    };
    const Case cases[] = {
        {0, {1, 2, 4, 8, 16, 32, 1}},
        {300e3, {1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1}},
        {1e3, std::vector<std::size_t>(64, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        PacedRun paced(100, c.bytesPerSecond, std::uint32_t(64) << 20, 64);
        ASSERT_EQ(paced.result.exitStatus, 0);
        std::vector<std::size_t> reads = paced.disk.byteCountsOf(DiskOperation::ReadBlock);
        reads.erase(reads.begin());  // the header
        std::vector<std::size_t> expected;
        for (std::size_t count : c.patternsEach) {
            expected.push_back(count * 1024);
        }
        EXPECT_EQ(reads, expected);
    }
}

// What the display was told, in order, with the number of disk calls made
// before it and the status row of the work screen then.
struct DisplayEvent {
    enum Kind { Present, BeforeBlocking, Flush } kind;
    std::size_t callsBefore;
    std::string status;
};

class EventLog : public CountingDisplay {
public:
    explicit EventLog(const FaultSeam& disk) : disk_(disk) {}
    void present(const Console& console) override {
        CountingDisplay::present(console);
        note(DisplayEvent::Present, console);
    }
    void beforeBlocking(const Console& console) override {
        note(DisplayEvent::BeforeBlocking, console);
    }
    void flush(const Console& console) override { note(DisplayEvent::Flush, console); }
    const std::vector<DisplayEvent>& events() const { return events_; }

private:
    void note(DisplayEvent::Kind kind, const Console& console) {
        events_.push_back({kind, disk_.calls().size(), console.rowText(kProgressStatusRow)});
    }
    const FaultSeam& disk_;
    std::vector<DisplayEvent> events_;
};

// The display hears of each call that may block just before it, when the
// status row stands where the work has got; before the final sync that is
// the 100 % state.
TEST(TransferPace, TheDisplayIsToldBeforeEveryCallThatMayBlock) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        TempDir dir;
        TestRig rig;
        EventLog display(rig.disk);
        rig.use(display);
        const std::vector<std::uint8_t> module = modbuild::standardModule(3, 20 * kChunk + 7);
        dir.writeFile("SONG.MOD", std::string(module.begin(), module.end()));
        rig.keyboard.type("\r");
        CurrentDirectoryScope scope(dir.path());
        const RunResult result =
            rig.run(inPlace ? std::vector<std::string>{"song", "1", "2"}
                            : std::vector<std::string>{"song", "out", "1", "2"});
        ASSERT_EQ(result.exitStatus, 0);

        const std::vector<DiskCall> calls = rig.disk.calls();
        const std::vector<DisplayEvent>& events = display.events();
        // Told right before the call, no other call between, with the
        // status row of the last report.
        const auto toldBefore = [&](std::size_t call, DisplayEvent::Kind kind) {
            std::optional<std::string> lastReport;
            for (const DisplayEvent& event : events) {
                if (event.callsBefore > call) {
                    break;
                }
                if (event.kind == DisplayEvent::Present) {
                    lastReport = event.status;
                } else if (event.kind == kind && event.callsBefore == call) {
                    return !lastReport || event.status == *lastReport;
                }
            }
            return false;
        };
        std::set<DiskOperation> blocking;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const DiskOperation op = calls[i].op;
            if (op == DiskOperation::ReadBlock || op == DiskOperation::WriteBlock ||
                op == DiskOperation::CopyBlock || op == DiskOperation::SyncFile ||
                op == DiskOperation::RenameFile || op == DiskOperation::ReplaceFile ||
                op == DiskOperation::SyncDirectory) {
                blocking.insert(op);
                EXPECT_TRUE(toldBefore(i, DisplayEvent::BeforeBlocking))
                    << operationName(op) << " (call " << i << ")";
            }
            if (op == DiskOperation::SyncFile) {
                const DisplayEvent* told = nullptr;
                for (const DisplayEvent& event : events) {
                    if (event.kind == DisplayEvent::BeforeBlocking && event.callsBefore == i) {
                        told = &event;
                    }
                }
                ASSERT_NE(told, nullptr);
                EXPECT_NE(told->status.find(" 100 % Completed"), std::string::npos) << told->status;
            }
        }
        // Every kind of them was met.
        const DiskOperation moved =
            inPlace ? DiskOperation::ReplaceFile : DiskOperation::RenameFile;
        EXPECT_EQ(blocking,
                  (std::set<DiskOperation>{DiskOperation::ReadBlock, DiskOperation::WriteBlock,
                                           DiskOperation::CopyBlock, DiskOperation::SyncFile, moved,
                                           DiskOperation::SyncDirectory}));
    }
}

}  // namespace
}  // namespace quillfern
