/*
 * Tests the update worker against the simulated unit on the HID bus. Each test places images for
 * the database, firmware, audio and radar regions, runs the update into a recording window, and
 * then checks four things: the commands the unit decoded, the bytes each write-pages transfer
 * carried, the unit's flash, and the window's lines. ExpectedCommands builds the command sequence
 * from per-region page counts. Transfers rebuilds each transfer's bytes from the raw reports, and
 * Padded gives the bytes an image should arrive as. Parameterized suites cover database folder
 * lengths, image sizes at each region's limit, and images on and off a granule boundary.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hid_commands.h"
#include "recording_window.h"
#include "state_sampler.h"
#include "update_worker.h"
#include "worker_expectations.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using namespace workertest;

// The image followed by its pad bytes up to the rounded size.
std::vector<unsigned char> Padded(std::vector<unsigned char> image, std::uint32_t granularity)
{
    // Rounds up to a whole number of granules and fills with 0xFF; for example, 40372 bytes with a
    // granularity of 2048 gives (40372 + 2047) / 2048 = 20 granules, which is 40960 bytes or 160
    // pages of 256.
    image.resize((image.size() + granularity - 1) / granularity * granularity, 0xFF);
    return image;
}

// Page counts of the regions that run; -1 where the source is missing.
struct Pages {
    // -1 leaves the region's commands out, while 0 is a region that runs but writes no pages.
    int database = -1, firmware = -1, audio = -1, radar = -1;
};

// Regions come in the order database, firmware, audio, radar; the end sequence is appended in
// every case.
std::vector<SimCommand> ExpectedCommands(const Pages& p)
{
    const SimCommand pass1{CMD_RADAR_PASS1, HID_CMD_KEY, HID_CMD_KEY2};
    const SimCommand pass2{CMD_RADAR_PASS2, HID_CMD_KEY, HID_CMD_KEY2};
    // A write-pages command carries the first page and the number of pages that follow.
    auto write = [](std::uint32_t first, int pages) { return SimCommand{CMD_WRITE_PAGES, first, std::uint32_t(pages)}; };
    std::vector<SimCommand> c;
    auto add = [&c](std::initializer_list<SimCommand> commands) {
        for (const SimCommand& command : commands)
            c.push_back(command);
    };
    if (p.database >= 0)
        add({{CMD_ERASE_SECTORS, 640, 512}, {CMD_TEST, HID_CMD_KEY, 2}, write(10240, p.database)});
    if (p.firmware >= 0)
        add({{CMD_TEST, HID_CMD_KEY, 1}, write(80, p.firmware)});
    if (p.audio >= 0)
        add({{CMD_ERASE_SECTORS, 0, 640}, {CMD_TEST, HID_CMD_KEY, 2}, write(0, p.audio)});
    // The radar region is written twice from page 0, each pass led by its own command, so it
    // yields two transfers of the same bytes.
    if (p.radar >= 0)
        add({pass1, write(0, p.radar), pass2, write(0, p.radar)});
    // Runs even when no region does, as WithNoSourceOnlyTheEndSequenceRuns expects.
    add({{CMD_ERASE_SECTORS, 2023, 1}, {CMD_FINISH, HID_CMD_KEY, HID_CMD_KEY2}});
    return c;
}

// The image bytes that each write-pages command's data reports carried.
std::vector<std::vector<unsigned char>> Transfers(const std::vector<std::array<unsigned char, 65>>& reports)
{
    std::vector<std::vector<unsigned char>> transfers;
    // Counts the data reports still due to the current transfer; while it is nonzero, every report
    // is taken as data.
    std::uint64_t pending = 0;
    for (const auto& r : reports) {
        if (pending > 0) {
            // Byte 0 is the report number, so each data report adds 64 image bytes and four of
            // them make a 256-byte page.
            transfers.back().insert(transfers.back().end(), r.begin() + 1, r.end());
            --pending;
        } else if ((r[1] | r[2] << 8) == CMD_WRITE_PAGES) {
            // The page count is the little-endian second parameter in bytes 7 to 10; the top byte
            // is widened before the shift so it does not shift into the sign of an int. For
            // example, 274 pages means 1096 data reports.
            pending = 4ull * (r[7] | r[8] << 8 | r[9] << 16 | std::uint32_t(r[10]) << 24);
            transfers.emplace_back();
        }
    }
    return transfers;
}

// Runs the update into the fixture's own recording window and reads back the lines it received.
class UpdateWorker : public WorkerAgainstUnit {
protected:
    DWORD Run() { return RunUpdate(window); }
    std::vector<std::string> Lines() const { return window.Lines(); }

    RecordingWindow window;
};

TEST_F(UpdateWorker, FullUpdateWritesEveryRegionInOrderStoringTheStateBeforeEachCommand)
{
    StateSampler sampler;
    const auto database = Pattern(70000, 1), firmware = Pattern(40372, 2), audio = Pattern(900427, 3),
               radar = Pattern(46560, 4);
    Place(kDatabase, database);
    Place(kFirmware, firmware);
    Place(kAudio, audio);
    Place(kRadar, radar);

    EXPECT_EQ(Run(), 1u);

    // The page counts come from the padded sizes: 70000 bytes gives 274 pages, 40372 gives 160,
    // 900427 gives 3518, and 46560 rounded to 1024 gives 47104 bytes, which is 184 pages.
    EXPECT_THAT(bus.Commands(unit), ElementsAreArray(ExpectedCommands({274, 160, 3518, 184})));
    const std::vector<std::vector<unsigned char>> expected = {Padded(database, 256), Padded(firmware, 2048),
                                                              Padded(audio, 256), Padded(radar, 1024),
                                                              Padded(radar, 1024)};
    const auto sent = Transfers(bus.RawReports(unit));
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(sent[i] == expected[i]) << "transfer " << i << " of " << sent[i].size() << " bytes";
    // The database lands at page 10240, clear of the other regions.
    EXPECT_TRUE(bus.Flash(unit, 10240, 274) == expected[0]);
    // The voice messages' erase and pages cover the main program's; the radar part's cover theirs.
    EXPECT_TRUE(bus.Flash(unit, 0, 184) == expected[3]);
    // Past the radar's 184 pages, the audio image's own bytes remain from byte 184 × 256 onward.
    EXPECT_TRUE(bus.Flash(unit, 184, 3518 - 184) ==
                std::vector<unsigned char>(expected[2].begin() + 184 * 256, expected[2].end()));

    EXPECT_THAT(Lines(), ElementsAreArray(Join({kStartLines, Written(kDatabase, 274), Written(kFirmware, 160),
                                                Written(kAudio, 3518), Written(kRadar, 184), kEndLines})));
    // The database is read from the window's folder with the file name database.bin appended.
    EXPECT_EQ(images.lastOpenedPath, L"C:\\tool\\database.bin");
    EXPECT_EQ(window.Log()->DatabasePath(), L"C:\\tool\\database.bin");

    // Command / second argument: the state as the command went out.
    EXPECT_THAT(sampler.Samples(), ElementsAre(
        "0e71/512: stage 0 phase 0 progress 1 pages 274 0 0 0",
        "0eb8/2: stage 1 phase 1 progress 1 pages 274 0 0 0",
        "0ee3/274: stage 1 phase 1 progress 1 pages 274 0 0 0",
        "0eb8/1: stage 2 phase 2 progress 1 pages 274 160 0 0",
        "0ee3/160: stage 2 phase 2 progress 1 pages 274 160 0 0",
        "0e71/640: stage 3 phase 3 progress 1 pages 274 160 3518 0",
        "0eb8/2: stage 3 phase 3 progress 1 pages 274 160 3518 0",
        "0ee3/3518: stage 3 phase 3 progress 1 pages 274 160 3518 0",
        "0e26/2882400001: stage 4 phase 5 progress 1 pages 274 160 3518 184",
        "0ee3/184: stage 4 phase 5 progress 1 pages 274 160 3518 184",
        "0e35/2882400001: stage 5 phase 8 progress 183 pages 274 160 3518 184",
        "0ee3/184: stage 5 phase 8 progress 183 pages 274 160 3518 184",
        "0e71/1: stage 5 phase 8 progress 367 pages 274 160 3518 184",
        "0e58/2882400001: stage 6 phase 8 progress 367 pages 274 160 3518 184"));
    EXPECT_EQ(g_nStage, 6);
    EXPECT_EQ(g_dwDatabaseBytesRead, 70000u);
    // The image pointer must end on the radar resource's own data.
    EXPECT_EQ(g_pImage.load(), images.ResourceData(IDR_BIN_RADAR)) << "no pointer into storage the worker freed";
}

TEST_F(UpdateWorker, WithNoSourceOnlyTheEndSequenceRuns)
{
    EXPECT_EQ(Run(), 1u);
    EXPECT_THAT(bus.Commands(unit), ElementsAreArray(ExpectedCommands({})));
    EXPECT_THAT(Lines(), ElementsAreArray(Join({kStartLines, kEndLines})));
    EXPECT_EQ(g_nStage, 6);
    EXPECT_EQ(g_nPhase, 0);
}

TEST_F(UpdateWorker, EmptyDatabaseIsARegionOfNoPagesThatLeavesThePhase)
{
    // An empty file still runs the database's erase, test and write-pages commands, the last of
    // them with 0 pages.
    Place(kDatabase, {});
    EXPECT_EQ(Run(), 1u);
    EXPECT_THAT(bus.Commands(unit), ElementsAreArray(ExpectedCommands({0})));
    EXPECT_EQ(g_nPhase, 1) << "no data report moved the phase on";
}

TEST_F(UpdateWorker, ResourceThatCannotBeLoadedEndsWithoutMessage)
{
    Place(kDatabase, Pattern(1000, 1));
    images.SetResource(IDR_BIN_FIRMWARE, Pattern(3000, 2), false);
    Place(kAudio, Pattern(600, 3));
    // A return of 0 stops the update, so neither the firmware's commands nor the end sequence are
    // sent.
    EXPECT_EQ(Run(), 0u);
    const auto all = ExpectedCommands({4});
    // Only the database's three commands go out; 1000 bytes make 4 pages.
    EXPECT_THAT(bus.Commands(unit), ElementsAreArray(all.begin(), all.begin() + 3));
    EXPECT_THAT(Lines(), ElementsAreArray(Join({kStartLines, Written(kDatabase, 4), Shown(kFirmware)})));
}

TEST_F(UpdateWorker, WithoutTransferBufferNothingIsReadOrSent)
{
    // With no transfer buffer, the worker stops before reading the database.
    g_pImage = nullptr;
    Place(kDatabase, Pattern(1000, 1));
    Place(kFirmware, Pattern(3000, 2));
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(images.DatabaseReads(), 0);
    EXPECT_THAT(bus.Commands(unit), IsEmpty());
    EXPECT_THAT(Lines(), ElementsAreArray(kStartLines));
}

// --- module folders around the length where the database path stops fitting

class DatabasePath : public UpdateWorker, public ::testing::WithParamInterface<int> {};

TEST_P(DatabasePath, IsUsedWholeOrNotAtAll)
{
    const int length = GetParam();
    // "C:\", then length − 4 letters, then "\" make a folder of exactly length characters.
    const std::wstring dir = L"C:\\" + std::wstring(length - 4, L'd') + L"\\";
    RecordingWindow longWindow(dir);
    Place(kDatabase, Pattern(1000, 1));

    EXPECT_EQ(RunUpdate(longWindow), 1u);
    // "database.bin" is 12 characters, and the test counts a total below 256 as fitting: 243 + 12
    // = 255 fits, while 244 and 255 do not.
    const bool fits = dir.size() + 12 < 256;
    if (fits) {
        EXPECT_EQ(images.lastOpenedPath, dir + L"database.bin");
        EXPECT_EQ(longWindow.Log()->DatabasePath(), dir + L"database.bin");
        EXPECT_THAT(bus.Commands(unit), ElementsAreArray(ExpectedCommands({4})));
    } else {
        // A path that is too long must be skipped outright, not cut short and opened.
        EXPECT_EQ(images.lastOpenedPath, L"") << "no cut-short path may be opened";
        EXPECT_EQ(longWindow.Log()->DatabasePath(), L"");
        EXPECT_THAT(bus.Commands(unit), ElementsAreArray(ExpectedCommands({})));
        EXPECT_THAT(longWindow.Lines(), ElementsAreArray(Join({kStartLines, kEndLines})));
    }
}

// The values are the last length that fits, the first one that does not, and the longest.
INSTANTIATE_TEST_SUITE_P(FolderLengths, DatabasePath, ::testing::Values(243, 244, 255));

// --- the embedded images' sizes at and over each region's limit (the
// database file's are the fault campaign's)

struct SizeCase {
    const char* name;
    int source;
    int bar;
    std::uint32_t size;
    const char* outcome;  // the bar's range line, or the message that refuses the image; null: ends silently
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SizeLimits : public UpdateWorker, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimits, AreCheckedBeforeAnythingIsReadOrSent)
{
    const SizeCase& c = GetParam();
    // An outcome that is null or starts with "message" means the image is refused before anything
    // is sent.
    const bool refused = !c.outcome || std::string(c.outcome).rfind("message", 0) == 0;
    if (refused)
        images.SetResourceClaimedSize(c.source, c.size);  // 16 bytes behind it: any read faults
    else
        images.SetResource(c.source, std::vector<unsigned char>(c.size, 0x5A));
    // Raw reports are not kept, since images here run up to 0x280000 bytes.
    bus.SetRecording(false);

    const DWORD result = Run();
    const auto lines = Lines();
    if (refused) {
        EXPECT_EQ(result, 0u);
        if (c.outcome)
            EXPECT_EQ(lines.back(), c.outcome);
        else
            EXPECT_THAT(lines, ElementsAreArray(Join({kStartLines, Shown(kRadar)})));
        EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("range"))));
        EXPECT_THAT(bus.Commands(unit), IsEmpty());
    } else {
        EXPECT_EQ(result, 1u);
        // Every accepted size here is a whole number of pages, for example 204800 / 256 = 800.
        const int pages = static_cast<int>(c.size / 256);
        EXPECT_THAT(lines, Contains(c.outcome));
        EXPECT_THAT(lines, Contains(Line("pos", c.bar, std::to_string(BarLength(pages)))));
        // Four data reports per page, and twice as many for radar, which is written in two passes.
        EXPECT_EQ(bus.DataReportsTaken(unit), 4ull * pages * (c.source == IDR_BIN_RADAR ? 2 : 1));
    }
}

// In the cases that end "WithinAGranuleOf4GiB", rounding up passes 2^32: 0xFFFFFF01 + 2047 for the
// 2048-byte firmware granule, and 0xFFFFFC01 + 1023 for the 1024-byte radar granule, which reaches
// 2^32 exactly.
INSTANTIATE_TEST_SUITE_P(Regions, SizeLimits, ::testing::Values(
    SizeCase{"FirmwareAtLimit", IDR_BIN_FIRMWARE, 1003, 204800, "range 1003 1680"},
    SizeCase{"FirmwareOneOver", IDR_BIN_FIRMWARE, 1003, 204801, "message prog error！"},
    SizeCase{"FirmwareWithinAGranuleOf4GiB", IDR_BIN_FIRMWARE, 1003, 0xFFFFFF01u, "message prog error！"},
    SizeCase{"AudioAtLimit", IDR_BIN_AUDIO, 1010, 0x280000, "range 1010 21504"},
    SizeCase{"AudioOneOver", IDR_BIN_AUDIO, 1010, 0x280001, "message Audio error！"},
    SizeCase{"RadarBarLongerThanItsRange", IDR_BIN_RADAR, 1014, 31208 * 256, "range 1014 0"},
    SizeCase{"RadarWithinAGranuleOf4GiB", IDR_BIN_RADAR, 1014, 0xFFFFFC01u, nullptr}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// --- resource images right before an unreadable page: any read past one faults

struct ImageCase {
    const RegionView* region;
    std::uint32_t size;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.region->source << " of " << c.size << " bytes"; }

class ResourceImage : public UpdateWorker, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ResourceImage, IsSentWithItsPadAndNotReadPastItsEnd)
{
    const RegionView& r = *GetParam().region;
    const auto image = Pattern(GetParam().size, 7);
    Place(r, image);

    EXPECT_EQ(Run(), 1u);

    const auto padded = Padded(image, r.granularity);
    const int pages = static_cast<int>(padded.size() / 256);
    const bool radar = r.source == IDR_BIN_RADAR;
    const auto sent = Transfers(bus.RawReports(unit));
    // Radar sends the same padded image in both passes; the other regions send it once.
    ASSERT_EQ(sent.size(), radar ? 2u : 1u);
    for (const auto& transfer : sent)
        EXPECT_TRUE(transfer == padded);
    Pages only;
    (r.source == IDR_BIN_FIRMWARE ? only.firmware : r.source == IDR_BIN_AUDIO ? only.audio : only.radar) = pages;
    EXPECT_THAT(bus.Commands(unit), ElementsAreArray(ExpectedCommands(only)));
    EXPECT_THAT(Lines(), ElementsAreArray(Join({kStartLines, Written(r, pages), kEndLines})));
}

// 40704 and 46848 are whole pages but not whole granules: they need a pad too.
INSTANTIATE_TEST_SUITE_P(OnAndOffAGranule, ResourceImage, ::testing::Values(
    ImageCase{&kFirmware, 40960}, ImageCase{&kFirmware, 40372}, ImageCase{&kFirmware, 40704},
    ImageCase{&kFirmware, 2047}, ImageCase{&kFirmware, 1}, ImageCase{&kAudio, 900608},
    ImageCase{&kAudio, 900427}, ImageCase{&kAudio, 257}, ImageCase{&kRadar, 47104},
    ImageCase{&kRadar, 46560}, ImageCase{&kRadar, 46848}, ImageCase{&kRadar, 1023}));

} // namespace
