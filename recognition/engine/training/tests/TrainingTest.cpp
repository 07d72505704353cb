/*
 * Checks the training requests one by one, mostly on a user folder that holds just the files a
 * test writes. The ability follows from the number of samples together with the stored level and
 * progress, so those tests write both before asking. The archive tests follow a backup through its
 * bytes and back into a second folder, then feed crafted archives that a restore must refuse
 * without leaving a file behind. The last tests cover labels and the storing of a labelled word,
 * which must leave the training state as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/training/TrainComplete.h"
#include "recognition/engine/training/Training.h"
#include "recognition/engine/training/TrainingOutputs.h"

namespace {

namespace fs = std::filesystem;
using marrin::readTrainState;
using marrin::writeTrainState;

// Reads in binary so that comparisons are exact to the byte. A file that cannot be opened gives an
// empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeSamples(const fs::path& folder, int count) {
    // Opening truncates the file, so count is the total and does not add to earlier samples. Each
    // record is one word of one character and one stroke.
    std::ofstream out(folder / TRAIN_SAMPLE_FILE);
    for (int i = 0; i < count; ++i) {
        out << "=R 1 999 210 0 0\n=T 1 a\n=S 1\n 1 1\n";
    }
}

// An open whose user folder is the given one.
struct Settings {
    // The open keeps pointers into the strings of this same object, so a Settings must stay where
    // it was built: a copy would still point at the first one's text.
    explicit Settings(const fs::path& user) : userText(user.string()) {
        open.userFolder = userText.data();
        open.systemFolder = systemText.data();
    }
    std::string userText;
    std::string systemText = "/nonexistent/system";
    CVOpenStruct open{};
};

struct Ability {
    uint32_t level, progress, state, percent, time;
};

// Asks for the ability through a new open each time, so the answer rests on what the folder holds.
// The words are not in the order of Ability's fields, hence the mixed indices in the return.
Ability abilityOf(const fs::path& folder) {
    Settings settings(folder);
    RETrainAbilityRequest request{sizeof(RETrainAbilityRequest), {}};
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(CVTrainAbilityGet(&settings.open, &request, nullptr), REC_SUCCESS);
    const AbilityWords w(request.words);
    EXPECT_EQ(w[2], 16u);
    EXPECT_EQ(w[4], 1u);
    return Ability{w[5], w[1], w[8], w[7], w[6]};
}

TEST(TrainAbility, FollowsTheSamplesAndTheLevel) {
    zoq::test::TempDir dir;
    const Ability fresh = abilityOf(dir.path());
    EXPECT_EQ(fresh.level, 1u);
    EXPECT_EQ(fresh.progress, 0u);
    EXPECT_EQ(fresh.state, 0u);
    EXPECT_EQ(fresh.percent, 0u);
    // Asking in an empty folder also writes the default state, 16 bytes with level 1 and progress
    // 0. The explicit length keeps the zero bytes in the comparison.
    EXPECT_EQ(slurp(dir / TRAIN_STATE_FILE), std::string("\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));

    struct Case {
        int samples;
        uint32_t level, progress, state, percent, time;
    };
    // At level 1 the number of samples decides between training and building. At level 8 nothing
    // is offered, however many samples there are. At level 2 the progress decides: at 50 the rest
    // of the pass is offered, and half of 9 is 4.5, expected as 4; at 100 the answer is the same
    // as for 120 samples at level 1.
    const Case cases[] = {
        {30, 1, 0, TRAIN_CAN_TRAIN, 60, 2},
        {120, 1, 0, TRAIN_CAN_BUILD, 60, 21},  // T = 290
        {120, 8, 50, 0, 0, 0},
        {120, 2, 50, TRAIN_CAN_TRAIN, 100, 4},  // E = 9, half done
        {120, 2, 100, TRAIN_CAN_BUILD, 60, 21},
    };
    for (const Case& c : cases) {
        writeSamples(dir.path(), c.samples);
        // Samples and state are both replaced in each round, so no case depends on the one before
        // it.
        TrainState state;
        state.level = c.level;
        state.progress = c.progress;
        ASSERT_EQ(writeTrainState(dir.path(), state), REC_SUCCESS);
        const Ability a = abilityOf(dir.path());
        EXPECT_EQ(a.state, c.state) << c.samples << " at level " << c.level;
        EXPECT_EQ(a.percent, c.percent) << c.samples << " at level " << c.level;
        EXPECT_EQ(a.time, c.time) << c.samples << " at level " << c.level;
    }

    // Five bytes cannot hold a state. Unlike a missing state file, which gave the defaults above,
    // a short one is an error.
    std::ofstream(dir / TRAIN_STATE_FILE) << "short";
    Settings settings(dir.path());
    RETrainAbilityRequest request{sizeof(RETrainAbilityRequest), {}};
    EXPECT_EQ(CVTrainAbilityGet(&settings.open, &request, nullptr), REC_FILE_ERROR);
    // With the user folder set to the system folder the broken state file no longer matters, and
    // the request succeeds although that folder does not exist.
    settings.open.userFolder = settings.open.systemFolder;  // the default ability
    EXPECT_EQ(CVTrainAbilityGet(&settings.open, &request, nullptr), REC_SUCCESS);
    EXPECT_EQ(request.words[4], 1u);
}

TEST(TrainProcess, BuildsNothingBeforeThePassIsDone) {
    zoq::test::TempDir dir;
    writeSamples(dir.path(), 120);
    // The part before the semicolon is the system folder, the part after it the user folder.
    std::string spec = "/system;" + dir.path().string();
    ComponentSpec search{
        sizeof(ComponentSpec), "search", "", spec.c_str(), 0, 0, nullptr, 0, nullptr};
    ComponentSpec* components[] = {&search};
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, components};
    RETrainProcessRequest request{};
    request.size = sizeof request;
    request.setup = &setup;
    // There are samples enough to build from, so it is the 99 that holds the build back.
    request.percent = 99;
    ASSERT_EQ(CVTrainProcess(nullptr, &request, nullptr), REC_SUCCESS);
    TrainState state;
    ASSERT_EQ(readTrainState(dir.path(), &state), REC_SUCCESS);
    EXPECT_EQ(state.level, 1u);  // no pass finished
    EXPECT_FALSE(fs::exists(dir / "words.mmf"));

    // The setup points at this component, so changing it here changes the next request. The name
    // is put back before the folder is broken, so that each call fails for one reason.
    search.name = "cluster";
    EXPECT_EQ(CVTrainProcess(nullptr, &request, nullptr), 88);
    search.name = "search";
    // Nothing follows the semicolon, so there is no user folder to train in.
    search.dataDirSpec = "/system;";
    EXPECT_EQ(CVTrainProcess(nullptr, &request, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CVTrainProcess(nullptr, nullptr, nullptr), REC_INVALID_ARGUMENT);
}

// An archive as the controller makes it: the header offset 4, nothing else.
fs::path newArchive(const fs::path& folder) {
    fs::path path = folder / "backup.zoq";
    std::ofstream(path, std::ios::binary).write("\4\0\0\0", 4);
    return path;
}

uint32_t wordAt(const std::string& bytes, size_t at) {
    // Copied with memcpy because the offset need not be aligned for a uint32_t. The caller must
    // make sure that four bytes are there.
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST(TrainArchive, BackupAndRestoreTheUsersModelFiles) {
    zoq::test::TempDir dir;
    const fs::path user = dir / "user";
    fs::create_directories(user);
    std::ofstream(user / "params") << "set SEARCH_WIDTH = 70\n";
    std::ofstream(user / "worddata") << "=R 1 999 210 0 0\n";
    const fs::path archive = newArchive(dir.path());
    RETrainFileRequest request{sizeof request, nullptr, nullptr};
    const std::string userText = user.string();
    const std::string archiveText = archive.string();
    request.folder = userText.c_str();
    request.path = archiveText.c_str();
    ASSERT_EQ(CVTrainBackup(nullptr, &request, nullptr), REC_SUCCESS);

    const std::string bytes = slurp(archive);
    // Stops the test before the reads below could run past the end of a short archive.
    ASSERT_GE(bytes.size(), 4u + TRAIN_ARCHIVE_HEADER_BYTES);
    // Offsets are written as 4 plus the place in the header, since the header starts after the
    // leading offset word.
    EXPECT_EQ(bytes.substr(4, 12), std::string("ZOQ WIN A\n\r\0", 12));
    EXPECT_EQ(bytes[4 + 12], 'A');
    EXPECT_EQ(bytes.substr(4 + 24, 4), std::string("1.2\0", 4));
    EXPECT_EQ(bytes[4 + 40], '*');
    // An entry is a length word, the name with its closing zero, a size word and the data.
    // "worddata" takes 9 bytes with its zero and holds 17, "params" takes 7 and holds 22, so the
    // entries come to 34 + 37 = 71 bytes.
    const uint32_t entries = (4 + 9 + 4 + 17) + (4 + 7 + 4 + 22);  // worddata, then params
    // The header word at 36 holds the offset of the archive's end: 4 + 42 + 71 = 117, which is
    // also the file's size.
    EXPECT_EQ(wordAt(bytes, 4 + 36), 4 + 42 + entries);
    EXPECT_EQ(bytes.size(), 4 + 42 + entries);
    EXPECT_EQ(bytes.substr(4 + 42 + 4, 9), std::string("worddata\0", 9));

    const fs::path other = dir / "other";
    fs::create_directories(other);
    const std::string otherText = other.string();
    // The restore goes to a folder of its own, so the files compared below can only have come out
    // of the archive.
    request.folder = otherText.c_str();
    ASSERT_EQ(CVTrainRestore(nullptr, &request, nullptr), REC_SUCCESS);
    EXPECT_EQ(slurp(other / "params"), slurp(user / "params"));
    EXPECT_EQ(slurp(other / "worddata"), slurp(user / "worddata"));
}

// Without a parameter file the codebooks to take are unknown: the backup
// fails and the archive keeps no header that would pass it for a whole one.
TEST(TrainArchive, BackupOfAFolderWithoutParamsFailsWithoutAHeader) {
    zoq::test::TempDir dir;
    const fs::path user = dir / "user";
    fs::create_directories(user);
    std::ofstream(user / "worddata") << "=R 1 999 210 0 0\n";
    const fs::path archive = newArchive(dir.path());
    RETrainFileRequest request{sizeof request, nullptr, nullptr};
    const std::string userText = user.string();
    const std::string archiveText = archive.string();
    request.folder = userText.c_str();
    request.path = archiveText.c_str();
    EXPECT_EQ(CVTrainBackup(nullptr, &request, nullptr), REC_FILE_ERROR);
    // After the failure just the four bytes written by newArchive remain.
    EXPECT_EQ(slurp(archive), std::string("\4\0\0\0", 4));
}

// Builds an archive of one entry with the given version and name.
std::string craftedArchive(std::string_view version, std::string_view name, uint32_t size) {
    std::string bytes("\4\0\0\0", 4);
    std::string header(TRAIN_ARCHIVE_HEADER_BYTES, '\0');
    header.replace(0, 12, std::string("ZOQ WIN A\n\r\0", 12));
    header[12] = 'A';
    // As many bytes are replaced as are put in, so the header keeps its length and the entry
    // starts where it should.
    header.replace(24, version.size(), version);
    bytes += header;
    const auto word = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    word(static_cast<uint32_t>(name.size() + 1));
    bytes += name;
    bytes += '\0';
    word(size);
    // At most 8 bytes of data follow, whatever size was declared. A size of 1u << 30 thus claims
    // far more than the archive holds.
    bytes += std::string(std::min<uint32_t>(size, 8), 'x');
    return bytes;
}

TEST(TrainArchive, RestoreRefusesForeignFormatsNamesAndSizes) {
    zoq::test::TempDir dir;
    // The user folder lies two levels down, so that "../x" would land in "deep", still inside the
    // temporary folder, where the test can look for it.
    const fs::path user = dir / "deep" / "user";
    fs::create_directories(user);
    const std::string userText = user.string();
    struct Case {
        const char* what;
        std::string archive;
        int32_t expected;
    };
    // The first case has a valid name and size, so its version alone earns the format code. The
    // others carry the accepted version and fail on the name or on the size.
    const Case cases[] = {
        {"older version", craftedArchive(std::string("1.1\0", 4), "params", 8),
         TRAIN_ARCHIVE_FORMAT},
        {"parent folder", craftedArchive(std::string("1.2\0", 4), "../x", 8), REC_FILE_ERROR},
        {"absolute", craftedArchive(std::string("1.2\0", 4), "/tmp/x", 8), REC_FILE_ERROR},
        {"not a model file", craftedArchive(std::string("1.2\0", 4), "notes", 8), REC_FILE_ERROR},
        {"size past the end", craftedArchive(std::string("1.2\0", 4), "params", 1u << 30),
         REC_FILE_ERROR},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / "crafted";
        std::ofstream(path, std::ios::binary) << c.archive;
        const std::string pathText = path.string();
        RETrainFileRequest request{sizeof request, userText.c_str(), pathText.c_str()};
        EXPECT_EQ(CVTrainRestore(nullptr, &request, nullptr), c.expected) << c.what;
    }
    // A refused entry must not leave an empty or partial file either, not even under the valid
    // name "params".
    EXPECT_TRUE(fs::is_empty(user));
    EXPECT_FALSE(fs::exists(dir / "deep" / "x"));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_TRUE(entry.path().filename() == "deep" || entry.path().filename() == "crafted")
            << entry.path();
    }
}

TEST(Training, UnsupportedRequestsAndLabels) {
    EXPECT_EQ(CVTrainSave(nullptr, nullptr, nullptr), REC_NOT_SUPPORTED);
    EXPECT_EQ(CVTrainRevert(nullptr, nullptr, nullptr), REC_NOT_SUPPORTED);
    EXPECT_EQ(CVTrainOffline(nullptr, nullptr, nullptr), REC_NOT_SUPPORTED);

    MemDirectory heaps{};
    ASSERT_EQ(MemCreateHeapIdDir(&heaps), REC_SUCCESS);
    // A null label with capacity 0 makes the first call allocate, and later calls reuse the buffer
    // while it is large enough.
    char* label = nullptr;
    uint16_t capacity = 0;
    const RecSymbol symbols[] = {{SYM_KIND_CHAR, 'a'},
                                 {SYM_KIND_CONTROL, SYM_CODE_SPACE},
                                 {SYM_KIND_CHAR, 'b'},
                                 {SYM_KIND_CONTROL, SYM_CODE_UNIDENTIFIED}};
    ASSERT_EQ(SymChangeLabel(&heaps, &label, &capacity, symbols, 4), REC_SUCCESS);
    // The space control becomes a blank and the unidentified one a question mark. Four characters
    // and the closing zero make the capacity 5.
    EXPECT_STREQ(label, "a b?");
    EXPECT_EQ(capacity, 5);
    ASSERT_EQ(SymChangeLabel(&heaps, &label, &capacity, symbols, 1), REC_SUCCESS);
    EXPECT_STREQ(label, "a");
    EXPECT_EQ(capacity, 5);  // no need to grow
    MemDestroyHeapIdDir(&heaps);
}

}  // namespace

namespace {

TEST(TrainSample, StoresTheWordAndKeepsTheTrainingState) {
    zoq::test::TempDir dir;
    Settings settings(dir.path());
    MemHeap* heap = nullptr;
    ASSERT_EQ(MemCreateHeap(&heap, 8192), REC_SUCCESS);
    // The instance is filled by hand instead of through CVNew, with just the open, a heap
    // directory, a label and strokes.
    NewInfo n{};
    n.settings = &settings.open;
    ASSERT_EQ(MemCreateHeapIdDir(&n.heapIdDir), REC_SUCCESS);
    const RecSymbol symbols[] = {{SYM_KIND_CHAR, 'o'}, {SYM_KIND_CHAR, 'n'}};
    RETrainDataRequest data{sizeof data, 2, const_cast<RecSymbol*>(symbols), 0};
    ASSERT_EQ(CVTrainDataSet(&n, &data, nullptr), REC_SUCCESS);
    EXPECT_STREQ(n.label, "on");

    TrainState state;
    // Values that differ from the defaults of level 1 and progress 0, so that a reset by the calls
    // below would show.
    state.level = 2;
    state.progress = 40;
    ASSERT_EQ(writeTrainState(dir.path(), state), REC_SUCCESS);
    int32_t points[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    StrokeDatum strokes[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        strokes[i].strokeNumber = i;
        strokes[i].pointCount = 2;
        strokes[i].points = points[i];
        // Inserting at the current count appends, which keeps the strokes in writing order.
        ASSERT_EQ(MemInsStructInDir(heap, &n.strokeList, n.strokeList.count, &strokes[i], 4, 4),
                  REC_SUCCESS);
    }
    ASSERT_EQ(CVTrainComplete(&n, nullptr, nullptr), REC_SUCCESS);
    // The second call needs no new label or strokes: the first leaves them in place, and "on" is
    // stored twice, giving 2 words and 4 characters.
    ASSERT_EQ(CVTrainComplete(&n, nullptr, nullptr), REC_SUCCESS);
    uint32_t words = 0;
    uint32_t characters = 0;
    double ratio = 0;
    ASSERT_EQ(GetRCardStats(dir.path().c_str(), TRAIN_SAMPLE_FILE, &words, &characters, &ratio),
              REC_SUCCESS);
    EXPECT_EQ(words, 2u);
    EXPECT_EQ(characters, 4u);
    TrainState after;
    ASSERT_EQ(readTrainState(dir.path(), &after), REC_SUCCESS);
    EXPECT_EQ(after.level, 2u);  // storing a sample changes no level
    EXPECT_EQ(after.progress, 40u);

    // Samples may not go into the system folder. Storing fails here, whereas asking for the
    // ability with the same setting succeeds.
    settings.open.userFolder = settings.open.systemFolder;
    EXPECT_EQ(CVTrainComplete(&n, nullptr, nullptr), REC_INVALID_ARGUMENT);
    MemDestroyHeapIdDir(&n.heapIdDir);
    MemDestroyHeap(heap);
}

}  // namespace
