/*
 * Checks word dictionaries through their public calls: small tries are compiled from word lists,
 * then searched, changed, chained, written to files and read back. Helpers carry most tests: one
 * compiles into an owning pointer, one looks a word up without outputs, one prints a dictionary
 * into a set for comparison. File tests work in a temporary folder, and the damage tests patch
 * single 32-bit values of saved images. The compressed-module tests build a folder with a header
 * file and copy a shared library into it.
 */
#include "recognition/engine/dict/Dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A block of zero-terminated words as the compile functions take it.
std::string wordBlock(const std::vector<std::string>& words) {
    std::string block;
    for (const auto& w : words) {
        block += w;
        // The terminator is part of the string's contents: {"cat", "car"} gives eight bytes, and
        // c_str() puts one more zero behind them.
        block += '\0';
    }
    return block;
}

// Lets a unique_ptr own a dictionary. A null pointer never reaches the deleter, so a failed
// compile can be held as well.
struct DictDeleter {
    void operator()(WDDictionary* d) const { WDDestroyDictionary(d); }
};
using DictPtr = std::unique_ptr<WDDictionary, DictDeleter>;

// `alias` picks between the folding and the exact compile call. A dictionary given a `chain`
// re-links it when destroyed, so the chain variable must outlive the returned pointer.
DictPtr compile(const std::vector<std::string>& words, uint32_t type = 0, bool alias = true,
                WDDictionary** chain = nullptr) {
    const std::string block = wordBlock(words);
    WDDictionary* d = nullptr;
    const auto count = static_cast<uint32_t>(words.size());
    const int32_t status =
        alias ? WDCompileNewDictionary(&d, type, nullptr, block.c_str(), count, nullptr, chain)
              : WDCompileNewDictionaryNoAlias(&d, type, nullptr, block.c_str(), count, nullptr,
                                              chain);
    EXPECT_EQ(status, REC_SUCCESS);
    return DictPtr(d);
}

int32_t find(WDDictionary* d, const char* word) {
    return WDGetWordDictionary(d, word, nullptr, nullptr, nullptr);
}

// Reads the printout back one line per word. The set makes comparisons independent of print order,
// but it also hides a word printed twice.
std::set<std::string> printed(WDDictionary* d) {
    FILE* out = std::tmpfile();
    EXPECT_EQ(WDPrintDictionary(d, out), REC_SUCCESS);
    std::rewind(out);
    std::set<std::string> words;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        // Cuts the line at its newline; a last line without one is kept whole.
        words.insert(std::string(line, std::strcspn(line, "\n")));
    }
    std::fclose(out);
    return words;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the next reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Patches four bytes in place and leaves the file's length alone. The assertion ends only this
// function, so an offset past the end leaves the file as it was while the test goes on.
void put32At(const fs::path& path, size_t offset, uint32_t value) {
    std::string bytes = readBytes(path);
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &value, 4);
    writeBytes(path, bytes);
}

void writeHeader(const fs::path& folder, uint32_t type) {
    const uint32_t words[3] = {type, 0, 0};
    // The length is given because the header holds zero bytes, at which a plain C string would
    // stop. The words are the type, the word root and the deleted root.
    writeBytes(folder / "vqwrdt.mmf", std::string(reinterpret_cast<const char*>(words), 12));
}

// Node i of a saved node image, link i of a saved link image.
size_t nodeOffset(uint32_t i) {
    // A node takes 12 bytes, with its link count at +0 and the index of its first link at +4. The
    // damage cases below depend on this layout.
    return MMF_DATA_OFFSET + 12 * i;
}
size_t linkOffset(uint32_t i) {
    // A link takes 8 bytes, with the index of its child node at +4.
    return MMF_DATA_OFFSET + 8 * i;
}

// An add with aliases stores "a1b" as "a_b", so any digit, or '_' itself, matches at that place.
// Without aliases the '1' is kept and 7 no longer matches.
TEST(DictionaryTest, DigitsAreOneClassOnlyWhenAddedWithAliases) {
    DictPtr folding = compile({"a1b"});
    EXPECT_EQ(find(folding.get(), "a7b"), REC_SUCCESS);
    EXPECT_EQ(find(folding.get(), "a_b"), REC_SUCCESS);
    EXPECT_EQ(find(folding.get(), "ab"), WD_NOT_FOUND);

    DictPtr exact = compile({"a1b"}, 0, false);
    EXPECT_EQ(find(exact.get(), "a1b"), REC_SUCCESS);
    EXPECT_EQ(find(exact.get(), "a7b"), WD_NOT_FOUND);
}

TEST(DictionaryTest, AddDeleteAndAddAgain) {
    DictPtr d = compile({"cat", "car"});
    // The pointers start non-null and the number starts at 0, so the checks after the call prove
    // that it wrote all three outputs.
    void* a = &a;
    void* b = &b;
    int32_t c = 0;
    ASSERT_EQ(WDGetWordDictionary(d.get(), "car", &a, &b, &c), REC_SUCCESS);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, 1);

    ASSERT_EQ(WDDeleteWordDictionary(d.get(), "car"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "car"), WD_NOT_FOUND);
    EXPECT_EQ(find(d.get(), "cat"), REC_SUCCESS);
    // The word is already hidden, so a second delete reports not found instead of succeeding
    // again.
    EXPECT_EQ(WDDeleteWordDictionary(d.get(), "car"), WD_NOT_FOUND);
    EXPECT_EQ(WDAddWordDictionary(d.get(), "car"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "car"), REC_SUCCESS);
    EXPECT_EQ(printed(d.get()), (std::set<std::string>{"cat", "car"}));

    uint32_t modifications = 0;
    ASSERT_EQ(WDGetModifications(d.get(), &modifications), REC_SUCCESS);
    // Two compiled words, one delete and one repeated add make 2 + 1 + 1 = 4; the delete that
    // found nothing is not counted.
    EXPECT_EQ(modifications, 4u);
}

TEST(DictionaryTest, ReadOnlyTypesAndMissingDictionariesAreRefused) {
    DictPtr d = compile({}, 0);
    // The type is changed after an ordinary compile, which gives an existing dictionary that
    // refuses changes. Lookups still work on it and answer not found rather than invalid argument.
    d->type = 2;
    EXPECT_EQ(WDAddWordDictionary(d.get(), "dog"), REC_INVALID_ARGUMENT);
    EXPECT_EQ(WDDeleteWordDictionary(d.get(), "dog"), REC_INVALID_ARGUMENT);
    EXPECT_EQ(find(d.get(), "dog"), WD_NOT_FOUND);
    EXPECT_EQ(WDAddWordDictionary(nullptr, "dog"), REC_INVALID_ARGUMENT);
    EXPECT_EQ(find(nullptr, "dog"), REC_INVALID_ARGUMENT);

    // Compiling words into a read-only type fails on the first word and
    // leaves no dictionary behind.
    const std::string block = wordBlock({"dog"});
    // Points at itself so that it is not null beforehand; the null check below then proves that
    // the failing call cleared it.
    WDDictionary* out = reinterpret_cast<WDDictionary*>(&out);
    EXPECT_EQ(WDCompileNewDictionary(&out, 2, nullptr, block.c_str(), 1, nullptr, nullptr),
              REC_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
}

TEST(DictionaryTest, ActiveChainSkipsInactiveAndAnswersTheFirstHit) {
    // Declared before the dictionaries so that it is destroyed after them, since each one re-links
    // the chain on its way out.
    WDDictionary* chain = nullptr;
    // A new dictionary goes to the head of the chain, so the one compiled last is searched first.
    DictPtr second = compile({"Dog"}, 0, true, &chain);
    DictPtr first = compile({"dog"}, 0, true, &chain);
    ASSERT_EQ(chain, first.get());
    ASSERT_EQ(first->next, second.get());

    // Dictionaries start inactive: the word is in the chain but is not found until its dictionary
    // is activated.
    EXPECT_EQ(WDGetWordActiveDicts(chain, "dog", nullptr, nullptr, nullptr, 0), WD_NOT_FOUND);
    WDActivateDictionary(second.get());
    EXPECT_EQ(WDGetWordActiveDicts(chain, "dog", nullptr, nullptr, nullptr, 0), WD_NOT_FOUND);
    EXPECT_EQ(WDGetWordActiveDicts(chain, "Dog", nullptr, nullptr, nullptr, 0), REC_SUCCESS);
    EXPECT_EQ(WDGetActiveDict(chain), second.get());
    WDActivateDictionary(first.get());
    // With the last argument set, "DOG" matches the stored "dog".
    EXPECT_EQ(WDGetWordActiveDicts(chain, "DOG", nullptr, nullptr, nullptr, 1), REC_SUCCESS);
    WDInactivateDictionary(first.get());
    // Only the dictionary holding "Dog" is active now, and the lower-cased word does not match its
    // capital.
    EXPECT_EQ(WDGetWordActiveDicts(chain, "DOG", nullptr, nullptr, nullptr, 1), WD_NOT_FOUND);

    // Destroying a dictionary re-links its chain.
    first.reset();
    EXPECT_EQ(chain, second.get());
    EXPECT_EQ(second->prev, nullptr);
}

TEST(DictionaryTest, WrittenImagesReadBackToTheSameWords) {
    zoq::test::TempDir dir;
    DictPtr d = compile({"alpha", "alps", "beta", "b", "x9"});
    // Deleting before writing puts an entry in the deleted trie, so the round trip must also carry
    // a hidden word.
    ASSERT_EQ(WDDeleteWordDictionary(d.get(), "alps"), REC_SUCCESS);
    ASSERT_EQ(WDWriteDictionary(d.get(), dir.path().c_str()), REC_SUCCESS);

    WDDictionary* read = nullptr;
    ASSERT_EQ(WDReadDictionary(dir.path().c_str(), &read, 1, nullptr, nullptr), REC_SUCCESS);
    DictPtr back(read);
    EXPECT_EQ(printed(back.get()), printed(d.get()));
    // "alps" stays hidden after reading, and "x9" comes back as "x_" because its digit was folded
    // when it was added.
    EXPECT_EQ(printed(back.get()), (std::set<std::string>{"alpha", "beta", "b", "x_"}));
    // The third argument of the read was 1, which names the dictionary after its folder.
    EXPECT_STREQ(back->name, dir.path().c_str());
}

TEST(DictionaryTest, DeletingAWordOfTheImagesKeepsTheFilesAndHidesTheWord) {
    zoq::test::TempDir dir;
    {
        // The inner scope destroys the writing dictionary before its files are read.
        DictPtr d = compile({"cat", "dog"});
        ASSERT_EQ(WDWriteDictionary(d.get(), dir.path().c_str()), REC_SUCCESS);
    }
    const std::string nodes = readBytes(dir / "vqwrdn.mmf");
    WDDictionary* read = nullptr;
    ASSERT_EQ(WDReadDictionary(dir.path().c_str(), &read, 0, nullptr, nullptr), REC_SUCCESS);
    DictPtr d(read);
    ASSERT_EQ(WDDeleteWordDictionary(d.get(), "dog"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "dog"), WD_NOT_FOUND);
    EXPECT_EQ(find(d.get(), "cat"), REC_SUCCESS);
    // The delete changed the open dictionary alone: the node file still holds the bytes it had
    // before.
    EXPECT_EQ(readBytes(dir / "vqwrdn.mmf"), nodes);
}

// Gives each test a dictionary folder whose only file is a header of the compressed type. The
// module is copied in by the test, which lets one test put it in the wrong place.
class CompressedModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dictFolder_);
        writeHeader(dictFolder_, WD_TYPE_COMPRESSED);
    }
    void placeModule(const fs::path& folder) {
        fs::copy_file(TEST_DCOMPR_MODULE, folder / "libvqwrdc.so",
                      fs::copy_options::overwrite_existing);
    }
    zoq::test::TempDir dir_;
    // Built from dir_, so it has to be declared after it.
    fs::path dictFolder_ = dir_ / "dict";
};

TEST_F(CompressedModuleTest, BindsTheModuleOfTheDictionaryFolder) {
    placeModule(dictFolder_);
    WDDictionary* read = nullptr;
    ASSERT_EQ(WDReadDictionary(dictFolder_.c_str(), &read, 1, nullptr, nullptr), REC_SUCCESS);
    DictPtr d(read);
    ASSERT_NE(d->module, nullptr);
    EXPECT_EQ(find(d.get(), "cart"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "do"), REC_SUCCESS);
    // "ca" is a path inside the module's words but not a word, while "do" is both a word and the
    // start of "dog".
    EXPECT_EQ(find(d.get(), "ca"), WD_NOT_FOUND);
    EXPECT_EQ(find(d.get(), "cow"), WD_NOT_FOUND);
    EXPECT_EQ(printed(d.get()), (std::set<std::string>{"cat", "car", "cart", "dog", "do"}));

    // A word only the module holds is hidden through the deleted trie.
    ASSERT_EQ(WDDeleteWordDictionary(d.get(), "cat"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "cat"), WD_NOT_FOUND);
    EXPECT_EQ(printed(d.get()), (std::set<std::string>{"car", "cart", "dog", "do"}));
    // Adding the word again lifts the deletion, although the module itself was never changed.
    ASSERT_EQ(WDAddWordDictionary(d.get(), "cat"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "cat"), REC_SUCCESS);
}

TEST_F(CompressedModuleTest, ANodeIsCutAtTheChildrenItHolds) {
    // The root claims 120 children; the node has room for 100 of them.
    fs::copy_file(TEST_DCOMPR_WIDE_MODULE, dictFolder_ / "libvqwrdc.so");
    WDDictionary* read = nullptr;
    ASSERT_EQ(WDReadDictionary(dictFolder_.c_str(), &read, 1, nullptr, nullptr), REC_SUCCESS);
    DictPtr d(read);
    std::set<std::string> held;
    for (uint32_t i = 0; i < WD_DECODED_MAX_CHILDREN; ++i) {
        // The module's words are single characters counting up from 0x80, so the hundred that fit
        // run from 0x80 to 0xE3.
        held.insert(std::string(1, static_cast<char>(0x80 + i)));
    }
    EXPECT_EQ(printed(d.get()), held);
    // Tests both sides of the limit: child 99 (0xE3) must be found and child 100 (0xE4) must not.
    const std::string last(1, static_cast<char>(0x80 + WD_DECODED_MAX_CHILDREN - 1));
    const std::string beyond(1, static_cast<char>(0x80 + WD_DECODED_MAX_CHILDREN));
    EXPECT_EQ(find(d.get(), last.c_str()), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), beyond.c_str()), WD_NOT_FOUND);
}

TEST_F(CompressedModuleTest, AModuleOutsideTheDictionaryFolderIsNeverLoaded) {
    // The module lies one level above the dictionary folder. Reading must fail, not fall back to
    // that copy or return a dictionary without words.
    placeModule(dir_.path());
    WDDictionary* read = reinterpret_cast<WDDictionary*>(&read);
    EXPECT_EQ(WDReadDictionary(dictFolder_.c_str(), &read, 1, nullptr, nullptr), REC_FILE_ERROR);
    EXPECT_EQ(read, nullptr);
}

TEST(DictionaryTest, AliasMapsAreCheckedAndWidenLookups) {
    DictPtr d = compile({"dog", "dig"});
    const struct {
        std::vector<const char*> definitions;
        int32_t status;
    } cases[] = {
        {{"o 0Q", "i 1"}, REC_SUCCESS},
        {{"o 0", "o 1"}, REC_INVALID_ARGUMENT},  // a key repeats
        {{"o i", "i 1"}, REC_INVALID_ARGUMENT},  // an alias is also a key
        {{"o0"}, REC_INVALID_ARGUMENT},          // no space
        {{"o 1", "i o"}, REC_INVALID_ARGUMENT},  // a key is also an alias
        {{""}, REC_INVALID_ARGUMENT},
    };
    // The cases share one dictionary and run in order: the first sets the maps, and each later one
    // must be refused without disturbing them.
    for (const auto& c : cases) {
        EXPECT_EQ(WDBuildCharAliasMaps(d.get(), c.definitions.data(),
                                       static_cast<uint32_t>(c.definitions.size())),
                  c.status)
            << c.definitions[0];
    }
    // The first, good, maps stay in force.
    EXPECT_EQ(find(d.get(), "dQg"), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "d1g"), REC_SUCCESS);  // "dig"
    EXPECT_EQ(find(d.get(), "dXg"), WD_NOT_FOUND);
    // Keys are kept in the order of their definitions, and keyAliases[i] holds the aliases of
    // aliasKeys[i].
    EXPECT_STREQ(d->aliasKeys, "oi");
    EXPECT_STREQ(d->keyAliases[0], "0Q");
}

TEST(DictionaryTest, BreadthFirstLookupKeepsAtMost1280NodesPerCharacter) {
    // 40 keys that 'x' stands for; every pair of them is a word and only the
    // last pair, in trie order, continues with 'z'.
    std::string keys;
    // The 40 characters run from 'A' to 'h'. 'x' and 'z' stay outside the range, which matters
    // because an alias may not also be a key.
    for (char c = 'A'; keys.size() < 40; ++c) {
        keys += c;
    }
    std::vector<std::string> words;
    for (char a : keys) {
        for (char b : keys) {
            words.push_back(std::string{a, b});
        }
    }
    words.push_back(std::string{keys.back(), keys.back(), 'z'});
    DictPtr d = compile(words);
    std::vector<std::string> definitions;
    std::vector<const char*> pointers;
    pointers.reserve(keys.size());
    for (char k : keys) {
        definitions.push_back(std::string{k, ' ', 'x'});
    }
    // Pointers are taken only after the last string is stored: a growing vector moves its strings,
    // which would leave earlier c_str() pointers dangling.
    for (const auto& s : definitions) {
        pointers.push_back(s.c_str());
    }
    ASSERT_EQ(WDBuildCharAliasMaps(d.get(), pointers.data(), 40), REC_SUCCESS);
    EXPECT_EQ(find(d.get(), "xx"), REC_SUCCESS);
    // The exact spelling follows a single path and is found, which shows that the word exists and
    // that the miss below comes from the cap. The first 'x' reaches 40 nodes and the second 40 *
    // 40 = 1600, of which 1280 are kept.
    EXPECT_EQ(find(d.get(), std::string{keys.back(), keys.back(), 'z'}.c_str()), REC_SUCCESS);
    // The 1600th node of the second step is past the cap.
    EXPECT_EQ(find(d.get(), "xxz"), WD_NOT_FOUND);
}

TEST(DictionaryTest, DamagedTrieImagesAreRefused) {
    // "ab": root 0 -> link 0 -> node 1 -> link 1 -> node 2.
    const struct {
        const char* what;
        const char* file;
        size_t offset;
        // Replaces the 32 bits at `offset`. For example, link 1 belongs to node 1 and leads to
        // node 2; writing 0 there closes the loop 0, 1, 0, and writing 1 makes node 1 its own
        // child.
        uint32_t value;
    } cases[] = {
        {"first link past the links", "vqwrdn.mmf", nodeOffset(0) + 4, 1024},
        {"link count past the links", "vqwrdn.mmf", nodeOffset(1), 5000},
        {"child past the nodes", "vqwrdl.mmf", linkOffset(0) + 4, 4096},
        {"cycle back to the root", "vqwrdl.mmf", linkOffset(1) + 4, 0},
        {"deleted root with links past the links", "vqwrddn.mmf", nodeOffset(0), 5000},
        {"a node its own child", "vqwrdl.mmf", linkOffset(1) + 4, 1},
        {"root past the nodes", "vqwrdt.mmf", 4, 2000},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, so damage from one cannot cause the refusal of the next.
        zoq::test::TempDir dir;
        {
            DictPtr d = compile({"ab"});
            ASSERT_EQ(WDWriteDictionary(d.get(), dir.path().c_str()), REC_SUCCESS);
        }
        put32At(dir / c.file, c.offset, c.value);
        WDDictionary d{};
        // InitDictFiles comes before OpenDictFiles, as this dictionary was not made by
        // WDNewDictionary.
        InitDictFiles(&d);
        EXPECT_EQ(OpenDictFiles(dir.path().c_str(), &d), REC_FILE_ERROR) << c.what;
        // A refused open leaves nothing half set: no header and no name.
        EXPECT_EQ(d.header, nullptr);
        EXPECT_EQ(d.name[0], '\0');
        WDDictionary* read = nullptr;
        EXPECT_EQ(WDReadDictionary(dir.path().c_str(), &read, 0, nullptr, nullptr), REC_FILE_ERROR);
    }
}

}  // namespace
