/*
 * Follows word lists from the controller's calls down to the dictionaries they hold. SetUp
 * compiles a small system dictionary into image files and points the word list component at them
 * before the controller starts; the tests then create, fill, query, merge and store lists. A list
 * holds either one dictionary or several entries, and comparing dictionary addresses tells sharing
 * from copying. Text passes through the controller as UTF-8 while dictionaries keep 8-bit codes,
 * so some checks look at both forms.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "recognition/controller/ControllerObjects.h"
#include "recognition/controller/tests/ControllerFixture.h"
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/dict/Dictionary.h"

namespace zoq::rec::test {
namespace {

// Writes a folder of dictionary images holding `words` (8-bit codes).
void writeImages(const std::filesystem::path& folder, const std::vector<std::string>& words) {
    // The compiler takes the words back to back, each ended by a zero byte, with their number
    // passed separately: {"hello", "world"} becomes 12 bytes and a count of 2.
    std::string packed;
    for (const std::string& w : words) {
        packed += w;
        packed += '\0';
    }
    WDDictionary* d = nullptr;
    // ASSERT_EQ returns from the enclosing function, so this helper has to be void, and a failure
    // here leaves the helper but not its caller.
    ASSERT_EQ(WDCompileNewDictionaryNoAlias(&d, 0, nullptr, packed.c_str(),
                                            static_cast<uint32_t>(words.size()), nullptr, nullptr),
              REC_SUCCESS);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(WDWriteDictionary(d, folder.string().c_str()), REC_SUCCESS);
    WDDestroyDictionary(d);
}

// Lists the dictionaries in the set's own order, one for a plain list and one per entry for a
// merged list. The pointers are borrowed, so they are good for comparing and querying while the
// list lives.
std::vector<WDDictionary*> dictionariesOf(const void* handle) {
    const auto* set = static_cast<const WDWordSet*>(handle);
    if (set->kind == WD_WORD_SET_DICTIONARY) {
        return {set->dictionary};
    }
    std::vector<WDDictionary*> out;
    for (uint32_t i = 0; i < set->count; ++i) {
        out.push_back(set->entries[i]->dictionary);
    }
    return out;
}

class WordLists : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        systemFolder_ = temp_.path() / "system";
        writeImages(systemFolder_, {"hello", "world"});
        // Two folders separated by a semicolon, with the images in the first. This only sets the
        // spec; a test can still replace it before calling start().
        spec("wordlist")->dataDir = systemFolder_.string() + ";" + temp_.path().string();
    }

    // A failure is reported but does not end the test. The output starts as null, so a caller can
    // check the handle.
    void* create(const void* data, uint16_t kind) {
        REWordCreateRequest request{data, kind, 2, 0, nullptr};
        EXPECT_EQ(REWordCreate(controller_, &request), REC_SUCCESS);
        return request.output;
    }
    int32_t query(void* list, const char* word) {
        REWordQueryRequest request{list, 2, word, 0};
        return REWordQuery(controller_, &request);
    }
    int32_t addTo(void* list, const void* data, uint16_t kind, uint16_t flag = 2) {
        REWordAddRequest request{data, kind, flag, list};
        return REWordAdd(controller_, &request);
    }
    uint32_t skipped(void* list) {
        // RTLD_NOLOAD yields a handle only if the module is already loaded, so the count comes
        // from the copy the controller uses. The call still takes a reference, which dlclose gives
        // back.
        void* module = dlopen(WORD_LIST_MODULE, RTLD_NOW | RTLD_NOLOAD);
        auto* get = reinterpret_cast<uint32_t (*)(void*)>(dlsym(module, "WLSkippedWords"));
        // A missing export reads as 0, which the test expecting one skipped word would notice.
        const uint32_t count = get != nullptr ? get(list) : 0;
        dlclose(module);
        return count;
    }

    std::filesystem::path systemFolder_;
};

TEST_F(WordLists, TheDefaultListIsTheSystemDictionary) {
    start();
    void* defaultList = static_cast<braska::OpenObject*>(open_)->defaultWordList;
    ASSERT_NE(defaultList, nullptr);
    EXPECT_EQ(search_->wordSet, defaultList);  // the new instance got it through REWordSet
    EXPECT_EQ(query(defaultList, "hello"), REC_SUCCESS);
    EXPECT_EQ(query(defaultList, "nope"), WD_NOT_FOUND);

    REWordGlobalRequest global{nullptr};
    ASSERT_EQ(REWordGlobalGet(controller_, &global), REC_SUCCESS);
    ASSERT_NE(global.list, nullptr);
    // Equal addresses, not just equal words: both lists point at the same dictionary.
    EXPECT_EQ(dictionariesOf(global.list), dictionariesOf(defaultList));  // read once, shared

    // The recognizer's decoder reads the list as it is.
    WDInstance decoder{};
    ASSERT_EQ(WDSetDictionaries(nullptr, &decoder, static_cast<WDWordSet*>(defaultList)),
              REC_SUCCESS);
    EXPECT_EQ(WDGetWordActiveDicts(decoder.dictionaries, "world", nullptr, nullptr, nullptr, 0),
              REC_SUCCESS);
}

TEST_F(WordLists, NoDataFolderNoDefaultList) {
    // Replaces the folders from SetUp, which works because the controller has not started yet.
    spec("wordlist")->dataDir = "";
    start();
    EXPECT_EQ(static_cast<braska::OpenObject*>(open_)->defaultWordList, nullptr);
    EXPECT_EQ(search_->wordSetCalls, 0);
    // Starts as a non-null pointer, so the null checked below must have been written by the call.
    REWordGlobalRequest global{&global};
    ASSERT_EQ(REWordGlobalGet(controller_, &global), REC_SUCCESS);
    EXPECT_EQ(global.list, nullptr);
}

TEST_F(WordLists, WordsAreAddedQueriedAndDeleted) {
    start();
    void* list = create("alpha", WORD_SOURCE_WORD);
    ASSERT_NE(list, nullptr);
    // Each word ends with a zero byte and an empty word ends the list, hence the two zeros at the
    // end.
    const char words[] = "beta\0gamma\0caf\xc3\xa9\0\0";
    EXPECT_EQ(addTo(list, words, WORD_SOURCE_LIST), REC_SUCCESS);
    for (const char* w : {"alpha", "beta", "gamma", "caf\xc3\xa9"}) {
        EXPECT_EQ(query(list, w), REC_SUCCESS) << w;
    }
    EXPECT_EQ(query(list, "delta"), WD_NOT_FOUND);
    REWordAddRequest remove{"beta", WORD_SOURCE_WORD, 2, list};
    EXPECT_EQ(REWordDelete(controller_, &remove), REC_SUCCESS);
    EXPECT_EQ(query(list, "beta"), WD_NOT_FOUND);
    // Deleting a word that is already gone is reported, not ignored.
    EXPECT_EQ(REWordDelete(controller_, &remove), WD_NOT_FOUND);

    // Held in the engine's 8-bit codes.
    const auto dicts = dictionariesOf(list);
    ASSERT_EQ(dicts.size(), 1u);
    // The accented letter went in as the two bytes C3 A9 and is found in the dictionary as the
    // single byte E9.
    EXPECT_EQ(WDGetWordDictionary(dicts[0], "caf\xe9", nullptr, nullptr, nullptr), REC_SUCCESS);
    EXPECT_EQ(REWordDestroy(controller_, list), REC_SUCCESS);
}

TEST_F(WordLists, WordFilesRoundTripInUtf8) {
    start();
    const auto source = temp_.path() / "in.txt";
    // Covers a CRLF ending, a word with no 8-bit code, a plain word and an empty line. Binary mode
    // keeps the bytes exactly as written.
    std::ofstream(source, std::ios::binary) << "caf\xc3\xa9\r\n\xe2\x82\xacuro\nplain\n\n";
    void* list = create(nullptr, WORD_SOURCE_EMPTY);
    const std::string sourcePath = source.string();
    REWordFileRequest read{WORD_FILE_TEXT, 3, sourcePath.c_str(), list};
    ASSERT_EQ(REWordFileRead(controller_, &read), REC_SUCCESS);
    EXPECT_EQ(skipped(list), 1u);  // the euro sign has no 8-bit code
    // A query for a word that cannot be encoded answers "not found" rather than an error.
    EXPECT_EQ(query(list, "\xe2\x82\xacuro"), WD_NOT_FOUND);

    const auto target = temp_.path() / "out.txt";
    const std::string targetPath = target.string();
    REWordFileRequest write{WORD_FILE_TEXT, 3, targetPath.c_str(), list};
    ASSERT_EQ(REWordFileWrite(controller_, &write), REC_SUCCESS);
    std::ifstream in(target, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Two words remain of the four lines: the carriage return is gone, the euro word was skipped
    // and the empty line made no word. The skip count of 1 shows that the empty line is not
    // counted.
    EXPECT_EQ(text.str(), "caf\xc3\xa9\nplain\n");

    // Images round trip through a folder as well.
    const std::string folder = (temp_.path() / "images").string();
    REWordFileRequest save{WORD_FILE_IMAGES, 3, folder.c_str(), list};
    ASSERT_EQ(REWordFileWrite(controller_, &save), REC_SUCCESS);
    // A new, empty list, so a word found in it can only have come from the images.
    void* copy = create(nullptr, WORD_SOURCE_EMPTY);
    REWordFileRequest load{WORD_FILE_IMAGES, 3, folder.c_str(), copy};
    ASSERT_EQ(REWordFileRead(controller_, &load), REC_SUCCESS);
    EXPECT_EQ(query(copy, "caf\xc3\xa9"), REC_SUCCESS);
    REWordFileRequest missing{WORD_FILE_TEXT, 3, "/no/such/file", copy};
    EXPECT_EQ(REWordFileRead(controller_, &missing), REC_FILE_ERROR);
}

TEST_F(WordLists, MergedListsReferToTheirSources) {
    start();
    REWordGlobalRequest global{nullptr};
    ASSERT_EQ(REWordGlobalGet(controller_, &global), REC_SUCCESS);
    void* user = create("mine", WORD_SOURCE_WORD);
    void* merged = create(nullptr, WORD_SOURCE_EMPTY);
    // With WORD_SOURCE_HANDLE the data pointer is the other list itself, not text.
    ASSERT_EQ(addTo(merged, global.list, WORD_SOURCE_HANDLE, 0), REC_SUCCESS);
    ASSERT_EQ(addTo(merged, user, WORD_SOURCE_HANDLE, 0), REC_SUCCESS);
    const auto systemDicts = dictionariesOf(global.list);
    const auto userDicts = dictionariesOf(user);
    // Entries keep the order in which they were added, the system dictionary first.
    EXPECT_EQ(dictionariesOf(merged),
              (std::vector<WDDictionary*>{systemDicts[0], userDicts[0]}));  // no copies
    EXPECT_EQ(query(merged, "mine"), REC_SUCCESS);
    EXPECT_EQ(query(merged, "hello"), REC_SUCCESS);

    // A word added to the user list is seen through the merged list.
    ASSERT_EQ(addTo(user, "later", WORD_SOURCE_WORD), REC_SUCCESS);
    EXPECT_EQ(query(merged, "later"), REC_SUCCESS);

    // Names the source list to take out; its dictionary leaves the merged list, and the system
    // dictionary stays.
    REWordAddRequest remove{user, WORD_SOURCE_HANDLE, 0, merged};
    ASSERT_EQ(REWordDelete(controller_, &remove), REC_SUCCESS);
    EXPECT_EQ(dictionariesOf(merged), systemDicts);
    EXPECT_EQ(query(merged, "mine"), WD_NOT_FOUND);

    // The system list itself cannot be changed or destroyed.
    EXPECT_EQ(addTo(global.list, "x", WORD_SOURCE_WORD), REC_INVALID_ARGUMENT);
    EXPECT_EQ(REWordDestroy(controller_, global.list), REC_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zoq::rec::test
