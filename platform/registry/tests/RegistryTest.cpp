/*
 * Drives the raw Reg* calls, RegKey and RegistryTransaction against an SQLite store in a temporary
 * home, and checks the status codes as closely as the values. The fixture's home sets the data
 * root; making another TempHome inside a test moves the registry to another store, and the end of
 * that scope brings it back, which is how tests close a store and get at its file. Failures are
 * brought about from outside: forked children, a file size limit, FailingVfs, and bytes written
 * over the database. Enumeration is compared with OffsetReference, which reads the same rows over
 * its own SQLite connection.
 */
#include "platform/registry/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/paths/Paths.h"
#include "platform/registry/tests/FailingVfs.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using namespace zoq::platform::registry;
using testing::ElementsAre;

namespace {

// The home is a member, so it is built before the test body runs and goes after it: handles and
// transactions local to a body end while their store is still the current one.
class Registry : public testing::Test {
protected:
    // The store of a test lies directly in this directory under kRegistryFileName; tests build the
    // path from it when they look at the file itself.
    zoq::test::TempHome home;

    // Copies the whole view, so NULs inside it or at its end count as data. Callers give the
    // length explicitly for that reason: string_view("x\0", 2) yields two bytes, where the bare
    // literal would yield one.
    static std::vector<BYTE> bytes(std::string_view text) { return {text.begin(), text.end()}; }

    static std::string readString(HKEY key, std::string_view name) {
        char buffer[256] = {};
        DWORD size = sizeof buffer;
        DWORD type = REG_NONE;
        EXPECT_EQ(RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(buffer), &size),
                  ERROR_SUCCESS);
        return buffer;
    }
};

// The store holds logins: whatever the umask, no other user may read it or
// its journal, and a store left open to others by an older version is closed.
TEST_F(Registry, TheStoreIsTheUsersAlone) {
    // Keeps the permission bits alone, since st_mode also carries the file type. For a file that
    // is missing, the check on stat fails and names it.
    const auto modeOf = [](const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
        return st.st_mode & 0777;
    };
    // With this umask a file created in the ordinary way comes out as 0644, so finding 0600 shows
    // that the store narrows the mode itself. The umask belongs to the whole process, hence the
    // restore at the end.
    const mode_t old = umask(022);
    ASSERT_EQ(RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ\\Private").setString("a", "b"),
              ERROR_SUCCESS);
    const fs::path store = home.path() / kRegistryFileName;
    // SQLite keeps the log and its shared-memory index beside the database while a WAL connection
    // is open, so the three files are checked before anything moves the registry off this store.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(modeOf(store.string() + suffix), 0600u) << suffix;
    }

    zoq::test::TempDir older;
    // A file of zero length counts as an empty database to SQLite, so it can stand for an existing
    // store and the registry can still build its tables in it.
    std::ofstream(older / kRegistryFileName).flush();
    fs::permissions(older / kRegistryFileName, fs::perms(0644));
    {
        // Points the data root at the prepared directory for this block; the create below then
        // opens the existing file instead of making a new one.
        const zoq::test::ScopedEnv root("ZOQ_HOME", older.path().string());
        EXPECT_TRUE(RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ\\Private"));
        EXPECT_EQ(modeOf(older / kRegistryFileName), 0600u);
    }
    umask(old);
}

// Writes one value for each case first and reads them afterwards, so a write that disturbed a
// neighbouring value would show. Then it checks that RegKey's typed methods and the raw calls
// agree on the stored bytes.
TEST_F(Registry, TypedValuesRoundTrip) {
    RegKey key = RegKey::create(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Test");
    ASSERT_TRUE(key) << key.status();

    // Stored with the low byte first: the Count case below expects EF BE AD DE. The four bytes
    // differ, so a wrong order cannot pass.
    const DWORD dword = 0xDEADBEEF;
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {"Text", REG_SZ, bytes(std::string_view("caf\xC3\xA9\0", 6))},
        {"Path", REG_EXPAND_SZ, bytes(std::string_view("%HOME%\\x\0", 9))},
        {"Count", REG_DWORD, {BYTE(dword), BYTE(dword >> 8), BYTE(dword >> 16), BYTE(dword >> 24)}},
        {"Blob", REG_BINARY, {0, 1, 0, 255, 0}},
        {"Empty", REG_BINARY, {}},
        {"List", REG_MULTI_SZ, bytes(std::string_view("one\0two\0\0", 9))},
        {"", REG_SZ, bytes(std::string_view("default\0", 8))},
    };
    // The Empty case passes a length of 0, which is valid for binary data and must come back as a
    // value with no bytes, not as a missing one.
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetValueEx(key.handle(), c.name, c.type, c.data.data(), c.data.size()),
                  ERROR_SUCCESS)
            << c.name;
    }
    for (const Case& c : cases) {
        // The buffer is larger than the longest case and filled with 0xAA. On return size holds
        // the true length, and cutting the buffer to it makes the comparison below cover both
        // length and content: Blob must give exactly 5 bytes, with its zeros kept.
        std::vector<BYTE> data(64, 0xAA);
        DWORD size = data.size();
        DWORD type = REG_NONE;
        ASSERT_EQ(RegQueryValueEx(key.handle(), c.name, &type, data.data(), &size), ERROR_SUCCESS)
            << c.name;
        data.resize(size);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }

    EXPECT_EQ(key.queryString("Text"), "caf\xC3\xA9");
    EXPECT_EQ(key.queryString(""), "default");
    EXPECT_EQ(key.queryDword("Count"), dword);
    EXPECT_EQ(key.queryBinary("Blob"), (std::vector<BYTE>{0, 1, 0, 255, 0}));
    EXPECT_EQ(key.queryMultiString("List"), (std::vector<std::string>{"one", "two"}));

    // Wrong type and missing value are told apart.
    EXPECT_EQ(key.queryDword("Text"), std::nullopt);
    // The typed readers answer nullopt for every failure, so the reason has to be taken from
    // status() before the next call on the key replaces it.
    EXPECT_EQ(key.status(), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.queryString("Missing"), std::nullopt);
    EXPECT_EQ(key.status(), ERROR_FILE_NOT_FOUND);

    // The convenience writers produce what the raw readers expect.
    EXPECT_EQ(key.setString("S", "x"), ERROR_SUCCESS);
    EXPECT_EQ(key.setDword("D", 7), ERROR_SUCCESS);
    EXPECT_EQ(key.setMultiString("M", {"a", "bc"}), ERROR_SUCCESS);
    // An empty string cannot be held inside a list, because the list ends at the first empty
    // string: a, "", c would be stored as "a\0\0c\0\0" and read back as just "a". It is refused
    // instead.
    EXPECT_EQ(key.setMultiString("Bad", {"a", "", "c"}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.queryBinary("S"), bytes(std::string_view("x\0", 2)));
    // Each string carries its NUL and one more closes the list: a, NUL, b, c, NUL, NUL makes 6
    // bytes.
    EXPECT_EQ(key.queryBinary("M"), bytes(std::string_view("a\0bc\0\0", 6)));
    EXPECT_EQ(key.queryDword("D"), 7u);
    EXPECT_EQ(key.valueType("M"), REG_MULTI_SZ);

    // Values outlive the handle and the connection.
    key.close();
    {
        // The same path is looked up under another data root and must be missing there. Once this
        // home goes, the first store is current again and the value has to come from its file.
        zoq::test::TempHome elsewhere;
        EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Test").status(),
                  ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Test").queryDword("D"), 7u);
}

// Covers string data handed over without its terminator. The stored form is what gets completed,
// so the raw bytes read back are longer than those written.
TEST_F(Registry, StringsAlwaysKeepTheirTerminators) {
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "T");
    // Written without the NUL, read back with it: C readers never run past the data.
    ASSERT_EQ(RegSetValueEx(key.handle(), "S", REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3),
              ERROR_SUCCESS);
    // Three bytes without any closing NUL become five: one NUL ends "b" and a second ends the
    // list.
    ASSERT_EQ(
        RegSetValueEx(key.handle(), "M", REG_MULTI_SZ, reinterpret_cast<const BYTE*>("a\0b"), 3),
        ERROR_SUCCESS);
    // A null pointer is accepted with length 0, and the empty string is still stored as one NUL.
    ASSERT_EQ(RegSetValueEx(key.handle(), "E", REG_SZ, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(key.queryBinary("S"), bytes(std::string_view("abc\0", 4)));
    EXPECT_EQ(key.queryBinary("M"), bytes(std::string_view("a\0b\0\0", 5)));
    EXPECT_EQ(key.queryBinary("E"), bytes(std::string_view("\0", 1)));
    // Here the pointer is null but four bytes are announced, so there is nothing to read them from
    // and the call must refuse.
    EXPECT_EQ(RegSetValueEx(key.handle(), "N", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

// Setting a value to what it already holds writes nothing to the store, so
// settings saved unchanged cost no disk flush; a changed one is written.
TEST_F(Registry, SettingAValueToWhatItHoldsWritesNothing) {
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ\\Same");
    ASSERT_TRUE(key) << key.status();
    const DWORD number = 7;
    ASSERT_EQ(key.setString("text", "kept"), ERROR_SUCCESS);
    ASSERT_EQ(key.setDword("number", number), ERROR_SUCCESS);
    ASSERT_EQ(key.setString("empty", ""), ERROR_SUCCESS);
    const fs::path store = home.path() / kRegistryFileName;
    // Takes in the log as well as the database, since in WAL mode a commit is appended to the log
    // and the main file can stay as it was. The separator marks where one file ends and the next
    // begins; a file that is absent reads as empty.
    const auto files = [&store] {
        std::string all;
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(store.string() + suffix, std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {}) + '|';
        }
        return all;
    };
    // Taken after the first writes, so the creation of the key and its values is already part of
    // the picture.
    const std::string before = files();
    ASSERT_EQ(key.setString("text", "kept"), ERROR_SUCCESS);
    // Another spelling of the name reaches the same value and must not count as a change either,
    // so the stored spelling is left alone.
    ASSERT_EQ(key.setDword("NUMBER", number), ERROR_SUCCESS);
    ASSERT_EQ(key.setString("empty", ""), ERROR_SUCCESS);
    EXPECT_EQ(files(), before);
    // The same bytes under another type are a change.
    const std::vector<BYTE> asBinary = bytes("kept");
    ASSERT_EQ(RegSetValueEx(key.handle(), "text", REG_BINARY, asBinary.data(),
                            static_cast<DWORD>(asBinary.size())),
              ERROR_SUCCESS);
    EXPECT_NE(files(), before);
}

// Opens one key and one value through two spellings. C3 A9 and C3 89 are the small and capital
// form of the same accented letter in UTF-8, so folding that knew only ASCII would create a second
// key here.
TEST_F(Registry, NamesIgnoreCaseAndKeepTheFirstSpelling) {
    DWORD disposition = 0;
    HKEY first = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Apps\\Caf\xC3\xA9 Mixed", &first, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY second = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "APPS\\CAF\xC3\x89 mIXED", &second, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    const DWORD one = 1, two = 2;
    ASSERT_EQ(RegSetValueEx(first, "Colour", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    // Goes through the second handle, yet must land on the value the first one made: one value
    // remains, named Colour, holding 2.
    ASSERT_EQ(RegSetValueEx(second, "COLOUR", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
              ERROR_SUCCESS);

    RegKey apps = RegKey::open(HKEY_CURRENT_USER, "apps");
    EXPECT_THAT(apps.subKeyNames(), ElementsAre("Caf\xC3\xA9 Mixed"));
    RegKey mixed = apps.openSubKey("caf\xC3\xA9 mixed");
    EXPECT_THAT(mixed.valueNames(), ElementsAre("Colour"));
    EXPECT_EQ(mixed.queryDword("colour"), 2u);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);

    // Path separators: repeated and trailing backslashes are harmless.
    EXPECT_TRUE(RegKey::open(HKEY_CURRENT_USER, "Apps\\\\Caf\xC3\xA9 Mixed\\"));
}

// Uses the longer parameter lists of the Windows API, with their reserved, class and security
// arguments, beside the short overloads used elsewhere in these tests.
TEST_F(Registry, WindowsCallFormsWork) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Forms", 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char text[] = "default";
    // A null value name is the key's default value.
    ASSERT_EQ(
        RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
        ERROR_SUCCESS);
    char data[16] = {};
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(data, "default");
    char name[8] = "x";
    DWORD length = sizeof name;
    // The default value has the empty name, so enumeration reports length 0 for it even though the
    // buffer held text before the call. Its data is not asked for, which the null pointers allow.
    EXPECT_EQ(RegEnumValue(key, 0, name, &length, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(RegDeleteValue(key, nullptr), ERROR_SUCCESS);
    HKEY again = nullptr;
    // Opening with a null sub-key gives a second handle to the same key. It is a handle in its own
    // right and needs its own close; key stays usable after that.
    EXPECT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_NE(again, key);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(key, "Missing", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
    // A failed open clears the output. Without that, again would still hold the handle closed just
    // above.
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Checks that the roots are views of one tree: what is written through one root is found by its
// longer path under another, and the keys that such a mapping depends on resist deletion.
TEST_F(Registry, RootsMapOntoTheTree) {
    RegKey user = RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ");
    ASSERT_EQ(user.setString("Who", "me"), ERROR_SUCCESS);
    RegKey users = RegKey::open(HKEY_USERS, "");
    const auto names = users.subKeyNames();
    // The current user's key is the sole child of HKEY_USERS. Its name is taken from the
    // enumeration, so the test does not depend on how it is formed.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(RegKey::open(HKEY_USERS, names[0] + "\\Software\\ZOQ").queryString("Who"), "me");

    // Classes live under the machine root: .pad created here is the key SOFTWARE\Classes\.pad
    // there, whatever the case of Software.
    RegKey classes = RegKey::create(HKEY_CLASSES_ROOT, ".pad");
    ASSERT_EQ(classes.setString("", "ZOQ.Pad"), ERROR_SUCCESS);
    EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.pad").queryString(""),
              "ZOQ.Pad");

    // Roots and the keys they hang on cannot be deleted.
    EXPECT_EQ(RegDeleteTree(HKEY_USERS, names[0]), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.pad").queryString(""),
              "ZOQ.Pad");
}

// Keys and values follow different orders: keys are sorted by their folded name, values stay in
// the order in which they were created.
TEST_F(Registry, EnumeratesKeysAlphabeticallyAndValuesInCreationOrder) {
    RegKey key = RegKey::create(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Enum");
    for (const char* name : {"beta", "Alpha", "_under", "gamma", "Zed"}) {
        ASSERT_TRUE(key.createSubKey(name));
    }
    // Upper-case order, as Windows sorts: '_' comes after the letters.
    std::vector<std::string> seen;
    char name[16];
    DWORD index = 0;
    for (;; ++index) {
        // The length goes in as the room in the buffer and comes out as the length of the name
        // without its NUL, so it has to be set again before each call. Left at 5 after "Alpha", it
        // would make a later, longer name fail.
        DWORD length = sizeof name;
        const LSTATUS status = RegEnumKeyEx(key.handle(), index, name, &length);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(length, std::strlen(name));
        seen.emplace_back(name);
    }
    EXPECT_THAT(seen, ElementsAre("Alpha", "beta", "gamma", "Zed", "_under"));

    for (const char* value : {"z", "a", "m"}) {
        ASSERT_EQ(key.setDword(value, 1), ERROR_SUCCESS);
    }
    // The update must change the data and neither the place nor the spelling: "a" stays first with
    // 2, while "z", deleted and made again below, moves behind "m".
    ASSERT_EQ(key.setDword("A", 2), ERROR_SUCCESS);  // an update keeps its place
    ASSERT_EQ(key.deleteValue("z"), ERROR_SUCCESS);
    ASSERT_EQ(key.setDword("z", 3), ERROR_SUCCESS);  // re-created: last
    EXPECT_THAT(key.valueNames(), ElementsAre("a", "m", "z"));

    DWORD length = sizeof name, type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(
        RegEnumValue(key.handle(), 0, name, &length, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "a");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 2u);
    length = sizeof name;
    // Three values have the indices 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(RegEnumValue(key.handle(), 3, name, &length, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// Names are measured without a terminator and data with it: the longest sub-key is "abcdef" with
// 6, the longest value name "longer" with 6, and the longest data the ten digits plus NUL, 11
// bytes against the 4 of the DWORD.
TEST_F(Registry, QueryInfoGivesCountsAndLongestLengths) {
    RegKey key = RegKey::create(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Info");
    key.createSubKey("ab");
    key.createSubKey("abcdef");
    key.setString("n", "0123456789");
    key.setDword("longer", 1);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key.handle(), &subKeys, &maxSubKey, &values, &maxName, &maxData),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 6u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 11u);
}

// Callers size their buffers from these answers, so each failing call must give a length that is
// enough for the retry and leave the data buffer untouched.
TEST_F(Registry, SmallBuffersAnswerMoreDataWithTheNeededSize) {
    RegKey key = RegKey::create(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Sizes");
    key.setString("Greeting", "hello");
    key.createSubKey("LongSubKeyName");

    DWORD size = 0;
    // Without a data buffer the call is a question about the size, and answers with success:
    // "hello" and its NUL make 6.
    EXPECT_EQ(RegQueryValueEx(key.handle(), "Greeting", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);

    char data[8] = "xxxxxxx";
    // One byte short of the 6 needed, so the text without its terminator would just fit. That must
    // still be refused, not returned unterminated.
    size = 5;
    EXPECT_EQ(
        RegQueryValueEx(key.handle(), "Greeting", nullptr, reinterpret_cast<BYTE*>(data), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(data, "xxxxxxx");  // nothing written on failure
    EXPECT_EQ(
        RegQueryValueEx(key.handle(), "Greeting", nullptr, reinterpret_cast<BYTE*>(data), nullptr),
        ERROR_INVALID_PARAMETER);

    char name[4];
    DWORD length = sizeof name;
    // A name that does not fit is reported with room for its NUL, unlike the length given on
    // success: LongSubKeyName has 14 characters and needs 15, Greeting has 8 and needs 9.
    EXPECT_EQ(RegEnumKeyEx(key.handle(), 0, name, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 15u);
    length = sizeof name;
    EXPECT_EQ(RegEnumValue(key.handle(), 0, name, &length, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(length, 9u);

    char full[16];
    length = sizeof full;
    // Now the name fits in 16 characters and the data does not fit in 2 bytes. The call fails all
    // the same and reports the size of the data.
    size = 2;
    EXPECT_EQ(
        RegEnumValue(key.handle(), 0, full, &length, nullptr, reinterpret_cast<BYTE*>(data), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
}

// Follows one branch through both kinds of deletion. RegDeleteKey removes a single key and refuses
// one that has children; RegDeleteTree takes the children along.
TEST_F(Registry, DeletingAKeyWithSubKeysIsRefusedButTheTreeGoes) {
    RegKey top = RegKey::create(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Tree");
    RegKey leaf = top.createSubKey("A\\B\\C");
    ASSERT_TRUE(leaf);
    leaf.setDword("v", 1);

    EXPECT_EQ(RegDeleteKey(top.handle(), "A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(leaf.queryDword("v"), 1u);
    EXPECT_EQ(RegDeleteKey(top.handle(), "Missing"), ERROR_FILE_NOT_FOUND);

    // Removes C alone, although the path names its parents too. A and B stay, and the tree
    // deletion further down has to deal with them.
    EXPECT_EQ(RegDeleteKey(top.handle(), "A\\B\\C"), ERROR_SUCCESS);
    // A handle to a key deleted under it answers so, for reads and writes alike.
    EXPECT_EQ(leaf.queryDword("v"), std::nullopt);
    EXPECT_EQ(leaf.status(), ERROR_KEY_DELETED);
    EXPECT_EQ(leaf.setDword("v", 2), ERROR_KEY_DELETED);
    EXPECT_FALSE(leaf.createSubKey("D"));
    EXPECT_EQ(leaf.close(), ERROR_SUCCESS);

    top.createSubKey("A\\B\\C2\\D").setDword("w", 1);
    // The branch at this point is A\B\C2\D with a value at its end. It is named here in another
    // case, and must go as a whole, so that a second attempt finds nothing.
    EXPECT_EQ(RegDeleteTree(top.handle(), "a"), ERROR_SUCCESS);
    EXPECT_TRUE(top.subKeyNames().empty());
    EXPECT_EQ(RegDeleteTree(top.handle(), "a"), ERROR_FILE_NOT_FOUND);

    // An empty sub-key clears the key itself but keeps it.
    top.createSubKey("X");
    top.setDword("kept", 1);
    EXPECT_EQ(RegDeleteTree(top.handle(), ""), ERROR_SUCCESS);
    // Starting from 9 makes the zeros below proof that the call filled the counts in.
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKey(top.handle(), &subKeys, nullptr, &values, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);

    EXPECT_EQ(top.deleteValue("kept"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Tree"), ERROR_SUCCESS);
    // Writing through a handle whose key is gone must not bring the key back.
    EXPECT_EQ(top.setDword("x", 1), ERROR_KEY_DELETED);
}

// Separates three refusals: a handle that is not open, a handle opened without the needed right,
// and a path or name that is missing or malformed.
TEST_F(Registry, HandlesAreCheckedForValidityAndRights) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle no one was given
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{12345678})), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(nullptr, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\H", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle must not be accepted again, neither for a second close nor for a read.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // Closing a root reports success but does not use the root up: the open just below goes
    // through it again.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    RegKey readOnly = RegKey::open(HKEY_LOCAL_MACHINE, "Software\\ZOQ\\H", KEY_READ);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly.setDword("x", 1), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(readOnly.createSubKey("Sub"));
    // Missing, rather than access denied, is the right answer here: it shows that the read itself
    // was allowed through the read-only handle.
    EXPECT_EQ(readOnly.queryDword("x"), std::nullopt);
    EXPECT_EQ(readOnly.status(), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, "Software\\Nope").status(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegKey::create(HKEY_LOCAL_MACHINE, std::string(256, 'k')).status(),
              ERROR_INVALID_PARAMETER);
    // The explicit length keeps the NUL inside the name. Taking the text as a C string would
    // silently create a key called "a".
    EXPECT_EQ(RegKey::create(HKEY_LOCAL_MACHINE, std::string("a\0b", 3)).status(),
              ERROR_INVALID_PARAMETER);

    // A new data root is another store: handles of the old one are dead.
    RegKey old = RegKey::create(HKEY_CURRENT_USER, "Old");
    zoq::test::TempHome other;
    // The handle was opened in the first home's store, so the write has to fail instead of landing
    // in the store that is current now.
    EXPECT_EQ(old.setDword("x", 1), ERROR_INVALID_HANDLE);
}

// Needs no fixture, since expansion works on the environment and a text alone. Names are matched
// without regard to case, and a percent sign that belongs to no known variable is kept as it is.
TEST(ExpandEnvironmentStrings, ReplacesKnownVariablesOnly) {
    zoq::test::ScopedEnv var("ZOQ_TEST_DIR", "/data/zoq");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%ZOQ_TEST_DIR%\\Penvara", "/data/zoq\\Penvara"},
        {"%zoq_test_dir%", "/data/zoq"},
        {"a%ZOQ_UNSET_VAR%b", "a%ZOQ_UNSET_VAR%b"},
        {"x%ZOQ_UNSET_VAR%ZOQ_TEST_DIR%", "x%ZOQ_UNSET_VAR/data/zoq"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"", ""},
        {"no variables", "no variables"},
    };
    // The case with two names shows how the scan goes on: ZOQ_UNSET_VAR is unknown, so its text is
    // copied without the closing percent sign, and that sign then opens ZOQ_TEST_DIR, which is
    // replaced.
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandEnvironmentStrings(c.text), c.expected) << c.text;
    }
}

// Expansion depends on the stored type and on the method called. The stored text keeps its
// variable, so a later change of the environment would show at the next expanding read.
TEST_F(Registry, ExpandsOnlyExpandableStringsOnRequest) {
    zoq::test::ScopedEnv var("ZOQ_TEST_DIR", "/data/zoq");
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "Paths");
    key.setExpandString("Expand", "%ZOQ_TEST_DIR%/x");
    key.setString("Plain", "%ZOQ_TEST_DIR%/x");
    EXPECT_EQ(key.queryString("Expand"), "%ZOQ_TEST_DIR%/x");
    EXPECT_EQ(key.queryExpandedString("Expand"), "/data/zoq/x");
    EXPECT_EQ(key.queryExpandedString("Plain"), "%ZOQ_TEST_DIR%/x");
}

TEST_F(Registry, TransactionIsAllOrNothing) {
    {
        // Left without a commit, the transaction rolls back as its scope ends. That takes the
        // creation of the key with it, so the open afterwards finds no Batch at all, not an empty
        // one.
        RegistryTransaction transaction;
        ASSERT_EQ(transaction.status(), ERROR_SUCCESS);
        RegKey key = RegKey::create(HKEY_CURRENT_USER, "Batch");
        key.setDword("a", 1);
        key.setString("b", "two");
        EXPECT_EQ(key.queryDword("a"), 1u);  // visible to its own writer
        // A failing call inside leaves the others standing.
        EXPECT_EQ(key.setMultiString("bad", {""}), ERROR_INVALID_PARAMETER);
    }  // no commit
    EXPECT_EQ(RegKey::open(HKEY_CURRENT_USER, "Batch").status(), ERROR_FILE_NOT_FOUND);

    {
        RegistryTransaction transaction;
        RegKey key = RegKey::create(HKEY_CURRENT_USER, "Batch");
        key.setDword("a", 1);
        key.setString("b", "two");
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    RegKey key = RegKey::open(HKEY_CURRENT_USER, "Batch");
    EXPECT_EQ(key.queryDword("a"), 1u);
    EXPECT_EQ(key.queryString("b"), "two");

    // An inner transaction that gives up sinks the outer one.
    {
        // The key was opened before either transaction and its handle stays good after both are
        // undone, so it can be used below to see that "a" is back at 1 and "c" was never kept.
        RegistryTransaction outer;
        key.setDword("a", 2);
        {
            RegistryTransaction inner;
            key.setDword("c", 3);
        }
        // The inner transaction ended without a commit, so committing the outer one has to fail;
        // success would claim that both writes were kept.
        EXPECT_NE(outer.commit(), ERROR_SUCCESS);
        EXPECT_FALSE(lastErrorMessage().empty());
    }
    EXPECT_EQ(key.queryDword("a"), 1u);
    EXPECT_EQ(key.queryDword("c"), std::nullopt);
}

// The threads may race to create the key, and after that write names of their own through handles
// of their own. No value is ever overwritten by another thread, so fewer than 4 * 25 = 100 names
// means that a write was lost.
TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4, kWrites = 25;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            RegKey key = RegKey::create(HKEY_CURRENT_USER, "Shared");
            for (int i = 0; i < kWrites; ++i) {
                key.setDword("t" + std::to_string(t) + "_" + std::to_string(i), i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(RegKey::open(HKEY_CURRENT_USER, "Shared").valueNames().size(),
              std::size_t{kThreads} * kWrites);
}

// Each child writes its own values and bumps a shared counter in read-modify-
// write transactions; the parent opens the store only once they are done.
int childWrites(int child, int writes) {
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "Shared");
    // Each stage has its own return value. The parent sees it as the exit status, which its
    // failure message prints.
    if (!key) {
        return 1;
    }
    for (int i = 0; i < writes; ++i) {
        if (key.setDword("p" + std::to_string(child) + "_" + std::to_string(i), i) !=
            ERROR_SUCCESS) {
            return 2;
        }
        // The transaction has to begin before the read. Otherwise both processes could read 5 and
        // both store 6, and one step would be lost.
        RegistryTransaction transaction;
        const DWORD count = key.queryDword("Counter").value_or(0);
        if (key.setDword("Counter", count + 1) != ERROR_SUCCESS ||
            transaction.commit() != ERROR_SUCCESS) {
            return 3;
        }
    }
    return 0;
}

// Each child adds 40 names of its own and both share the counter, so the end state is 2 * 40 + 1 =
// 81 values with the counter at 80. A lower counter would mean that two read-modify-write steps
// overlapped.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kChildren = 2, kWrites = 40;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            // _exit ends the child without running destructors or the rest of the test program, so
            // the fixture is torn down in the parent alone.
            _exit(childWrites(c, kWrites));
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    RegKey key = RegKey::open(HKEY_CURRENT_USER, "Shared");
    EXPECT_EQ(key.valueNames().size(), std::size_t{kChildren * kWrites + 1});
    EXPECT_EQ(key.queryDword("Counter"), DWORD{kChildren * kWrites});
    for (int c = 0; c < kChildren; ++c) {
        EXPECT_EQ(key.queryDword("p" + std::to_string(c) + "_" + std::to_string(kWrites - 1)),
                  DWORD{kWrites - 1});
    }
}

// A write that the disk refuses part-way (here: a file size limit) makes SQLite
// roll the whole transaction back; the writes after it must not land alone.
int childWritesPastTheFileLimit() {
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "Limited");
    const fs::path file = zoq::platform::paths::dataRoot() / kRegistryFileName;
    // The limit applies to each file by itself, so it is measured from the larger of the database
    // and its log. Both keep room to grow, and the small write made first can succeed.
    std::uintmax_t largest = fs::file_size(file);
    if (std::error_code ec; fs::exists(file.string() + "-wal")) {
        largest = std::max(largest, fs::file_size(file.string() + "-wal", ec));
    }
    // By default this signal would kill the process at the first write past the limit. Ignored, it
    // lets the write fail with an error that SQLite can handle.
    signal(SIGXFSZ, SIG_IGN);
    // Leaves 1 MiB of growth, while the value written below is 16 MiB.
    const rlimit limit{largest + (1u << 20), largest + (1u << 20)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 1;
    }
    RegistryTransaction transaction;
    key.setDword("before", 1);
    if (key.setBinary("huge", std::vector<BYTE>(16u << 20, 0x5A)) == ERROR_SUCCESS) {
        return 2;  // the limit did not bite: nothing to show
    }
    // The dangerous write: with the transaction already rolled back by SQLite, it could be
    // committed by itself. The commit must therefore fail, and success is reported as 3.
    key.setDword("after", 1);
    return transaction.commit() == ERROR_SUCCESS ? 3 : 0;
}

TEST_F(Registry, WritesAfterATransactionWasRolledBackDoNotLandAlone) {
    // Created outside the child's transaction, so the key outlives the rollback and the check at
    // the end can tell an empty key from a missing one.
    ASSERT_TRUE(RegKey::create(HKEY_CURRENT_USER, "Limited"));
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        _exit(childWritesPastTheFileLimit());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // Status 2 means that the huge value was stored in spite of the limit, so no rollback took
    // place and the test has nothing to judge.
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "the file size limit did not stop the write";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RegKey key = RegKey::open(HKEY_CURRENT_USER, "Limited");
    EXPECT_THAT(key.valueNames(), testing::IsEmpty());
}

// A full or failing disk at any write or sync of a transaction gives the
// registry's failure code, and every value stays as it was.
TEST_F(Registry, WriteFailureAtEveryCallKeepsTheValues) {
    // Has to exist before the first registry call of the test, because a connection uses the VFS
    // that is the default at the moment it is opened.
    zoq::test::FailingVfs disk;
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ\\Disk");
    ASSERT_TRUE(key) << key.status();
    for (const int error : {SQLITE_FULL, SQLITE_IOERR}) {
        // Puts the starting values back for the second error code, since the round before it ended
        // with a transaction that went through.
        ASSERT_EQ(key.setString("Name", "old"), ERROR_SUCCESS);
        ASSERT_EQ(key.setDword("Count", 1), ERROR_SUCCESS);
        int call = 0;
        // Fails call 0 of the transaction, then call 1, and so on, until a transaction completes
        // before its chosen call is reached. The number of writes and syncs thus need not be known
        // beforehand.
        for (;; ++call) {
            SCOPED_TRACE("error " + std::to_string(error) + ", call " + std::to_string(call));
            disk.failAt(call, error);
            // Declared outside the block so that the transaction is over, and undone where it
            // failed, before the values are read.
            LSTATUS status = ERROR_SUCCESS;
            {
                RegistryTransaction transaction;
                key.setString("Name", "new");
                key.setDword("Count", 2);
                status = transaction.commit();
            }
            // Has to be read before disarm, which goes through failAt and so starts the watch
            // afresh.
            const bool fired = disk.fired();
            disk.disarm();
            // The chosen number lies past the last write or sync, so nothing was disturbed. This
            // transaction must have succeeded, which also ends the loop.
            if (!fired) {
                EXPECT_EQ(status, ERROR_SUCCESS);
                EXPECT_EQ(key.queryString("Name"), "new");
                EXPECT_EQ(key.queryDword("Count"), DWORD{2});
                break;
            }
            EXPECT_EQ(status, ERROR_CANTWRITE);
            EXPECT_EQ(key.queryString("Name"), "old");
            EXPECT_EQ(key.queryDword("Count"), DWORD{1});
        }
        // Guards against a test that proves nothing: ending at call 0 would mean that the writes
        // never passed through the failing VFS.
        EXPECT_GT(call, 0);
    }
}

// Makes a sound SQLite database that has a table called keys, as the registry's store does, but
// with a single column x. Opening it works, so the mismatch can be found only from the tables. It
// returns void because the ASSERT macros need that.
void makeForeignDatabase(const fs::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE keys(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Puts three kinds of wrong file where the store belongs: no database at all, a database header
// followed by nonsense, and a valid database with other tables. Each must give the same status and
// a message that names the file.
TEST_F(Registry, DamagedOrForeignFilesAreReportedNotCrashedOn) {
    const fs::path file = home.path() / std::string(kRegistryFileName);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"garbage", [&] { std::ofstream(file, std::ios::binary) << std::string(5000, '\x5A'); }},
        {"bad header",
         [&] {
             // The first 16 bytes are the mark of a real SQLite file, so the check of the mark
             // passes and the rest of the header has to be found bad. With the filler it makes 16
             // + 4080 = 4096 bytes.
             std::ofstream(file, std::ios::binary)
                 << std::string("SQLite format 3\0", 16) << std::string(4080, '\xFF');
         }},
        {"foreign", [&] { makeForeignDatabase(file); }},
    };
    for (const Case& c : cases) {
        fs::remove(file);
        {
            zoq::test::TempHome away;  // closes the store on this file
            // Makes the registry go to the other root and so let go of this one. The file is
            // written after that, when no connection is open that could still serve the old
            // content.
            RegKey::open(HKEY_CURRENT_USER, "");
        }
        c.make();
        RegKey key = RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ");
        EXPECT_FALSE(key) << c.what;
        EXPECT_EQ(key.status(), ERROR_BADDB) << c.what;
        EXPECT_NE(lastErrorMessage().find(std::string(kRegistryFileName)), std::string::npos)
            << c.what << ": " << lastErrorMessage();
        // Clearing the user's root must report the bad store too, and not take a store it cannot
        // read for an empty tree.
        EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, ""), ERROR_BADDB) << c.what;
        RegistryTransaction transaction;
        EXPECT_EQ(transaction.status(), ERROR_BADDB) << c.what;
    }
    // Once the file is gone, a fresh store takes its place.
    fs::remove(file);
    EXPECT_TRUE(RegKey::create(HKEY_CURRENT_USER, "Software\\ZOQ"));
}

// Damages pages in the middle of a store whose beginning is intact, so the trouble need not show
// when the file is opened.
TEST_F(Registry, DamageInsideTheFileIsReported) {
    const fs::path file = home.path() / std::string(kRegistryFileName);
    {
        RegKey key = RegKey::create(HKEY_CURRENT_USER, "Big");
        // 200 values of 200 characters make over 40,000 bytes, enough for the file to reach well
        // past the part that is overwritten below.
        for (int i = 0; i < 200; ++i) {
            key.setString("v" + std::to_string(i), std::string(200, 'x'));
        }
    }
    {
        zoq::test::TempHome away;  // closes the store, folding the log into the file
        RegKey::open(HKEY_CURRENT_USER, "");
    }
    // Pages still waiting in the log would be read in place of those in the file and hide the
    // damage, so the log has to be gone or empty first.
    ASSERT_FALSE(fs::exists(file.string() + "-wal") && fs::file_size(file.string() + "-wal") > 0);
    {
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        // Skips the first 8192 bytes and then overwrites 16384. With pages of 4096 bytes that
        // spares pages 1 and 2, the first of which holds the header, and ruins pages 3 to 6.
        stream.seekp(std::streamoff{4096} * 2);
        const std::string junk(std::size_t{4096} * 4, '\x7F');
        stream.write(junk.data(), junk.size());
    }
    RegKey key = RegKey::open(HKEY_CURRENT_USER, "Big");
    // The damage may come to light when the key is opened, at one of the values, or only when the
    // names are listed. The first failure is kept, and the search stops there.
    LSTATUS worst = key.status();
    if (key) {
        for (int i = 0; i < 200 && worst == ERROR_SUCCESS; ++i) {
            key.queryString("v" + std::to_string(i));
            worst = key.status();
        }
        if (worst == ERROR_SUCCESS) {
            key.valueNames();
            worst = key.status();
        }
    }
    EXPECT_EQ(worst, ERROR_BADDB) << lastErrorMessage();
}

}  // namespace

namespace {

// The answers enumeration by index must give: the row at that offset, read by
// a connection of its own.
class OffsetReference {
public:
    explicit OffsetReference(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        // The registry writes to the same file from its own connection. Waiting up to ten seconds
        // for a lock keeps a short overlap from failing as busy.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~OffsetReference() { sqlite3_close(db_); }
    OffsetReference(const OffsetReference&) = delete;
    OffsetReference& operator=(const OffsetReference&) = delete;

    // Looks the key up by its folded, upper-case name without its parent, so the name must occur
    // once in the whole tree. Answers 0 when there is no such row.
    std::int64_t keyId(std::string_view fold) {
        sqlite3_stmt* s = prepare("SELECT id FROM keys WHERE fold = ?1");
        sqlite3_bind_text(s, 1, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
        const std::int64_t id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
        sqlite3_finalize(s);
        return id;
    }

    // "" for no row at that index, else the name (and for values ":<dword>").
    std::string value(std::int64_t key, DWORD index) {
        // seq gives the order of creation. OFFSET counts from the first row at every call, so the
        // answer owes nothing to earlier ones, which is what makes it fit as a reference for
        // handles that remember their place.
        return row("SELECT name, data FROM vals WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2", key,
                   index, true);
    }
    std::string subKey(std::int64_t key, DWORD index) {
        // Ordering by the folded name gives the upper-case sorting that key enumeration promises.
        return row("SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2", key,
                   index, false);
    }

    void exec(const std::string& sql) {
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_);
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), SQLITE_OK);
        return s;
    }

    // Runs one of the two queries above, binding the key as ?1 and the index as ?2, and turns the
    // row into text. The statement is finalized before returning, so no read stays open to hold up
    // the other connection.
    std::string row(const char* sql, std::int64_t key, DWORD index, bool withData) {
        sqlite3_stmt* s = prepare(sql);
        sqlite3_bind_int64(s, 1, key);
        sqlite3_bind_int64(s, 2, index);
        std::string out;
        if (sqlite3_step(s) == SQLITE_ROW) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (withData) {
                DWORD data = 0;
                // Copied instead of cast, because SQLite gives no promise about the alignment of a
                // blob. It reads four bytes, so it suits values that hold a DWORD, as those of its
                // test do.
                std::memcpy(&data, sqlite3_column_blob(s, 1), sizeof data);
                out += ":" + std::to_string(data);
            }
        }
        sqlite3_finalize(s);
        return out;
    }

    sqlite3* db_ = nullptr;
};

// Gives the registry's answer in the same form as OffsetReference::value, such as "v3:3", so the
// two compare as strings. The colon is present even for an empty name, so "" can mean nothing but
// the end.
std::string enumValue(HKEY key, DWORD index) {
    char name[64];
    DWORD length = sizeof name, type = 0, data = 0, size = sizeof data;
    const LSTATUS status =
        RegEnumValue(key, index, name, &length, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (status == ERROR_NO_MORE_ITEMS) {
        return "";
    }
    EXPECT_EQ(status, ERROR_SUCCESS);
    return std::string(name, length) + ":" + std::to_string(data);
}

// The counterpart of OffsetReference::subKey: the bare name, or "" once the index is past the last
// sub-key.
std::string enumSubKey(HKEY key, DWORD index) {
    char name[64];
    DWORD length = sizeof name;
    const LSTATUS status = RegEnumKeyEx(key, index, name, &length);
    if (status == ERROR_NO_MORE_ITEMS) {
        return "";
    }
    EXPECT_EQ(status, ERROR_SUCCESS);
    return std::string(name, length);
}

}  // namespace

// Enumeration by index goes on from where a handle stopped; interleaved with
// writes of this process (kept and rolled back) and commits of another
// connection, and with jumps between indices, every answer must still be
// the row at that offset.
TEST_F(Registry, EnumerationAnswersTheOffsetRowThroughInterleavedWrites) {
    RegKey key = RegKey::create(HKEY_CURRENT_USER, "Interleaved");
    // A second handle on the same key, so that two walks at different places have to be kept
    // apart.
    RegKey second = RegKey::open(HKEY_CURRENT_USER, "Interleaved");
    ASSERT_TRUE(key && second);
    OffsetReference other(home.path() / std::string(kRegistryFileName));
    const std::int64_t id = other.keyId("INTERLEAVED");
    ASSERT_NE(id, 0);

    // The fixed seed makes the sequence of steps the same on every run, so the step number in a
    // failure message leads back to the same state.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t bound) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed % bound;
    };
    const HKEY handles[] = {key.handle(), second.handle()};
    // The index each handle asks for next, kept apart for values and sub-keys.
    DWORD valueIndex[2] = {}, keyIndex[2] = {};
    for (int i = 0; i < 80; ++i) {  // a start so that walks are long
        ASSERT_EQ(key.setDword("v" + std::to_string(i), i), ERROR_SUCCESS);
        ASSERT_TRUE(key.createSubKey((i % 2 != 0 ? "k" : "K") + std::to_string(i)));
    }
    for (int step = 0; step < 4000; ++step) {
        const int h = static_cast<int>(next(2));
        // Reaches past the 80 names made above, so a step may meet a name that exists or one that
        // does not. The statuses of the deletions are ignored for that reason.
        const std::uint32_t n = next(120);
        // Eight of the twenty outcomes do something before the reads; the other twelve go straight
        // to them, so a handle often takes several steps in a row before it is disturbed.
        switch (next(20)) {
            case 0:
                ASSERT_EQ(key.setDword("v" + std::to_string(n), step), ERROR_SUCCESS);
                break;
            case 1:
                key.deleteValue("V" + std::to_string(n));
                break;
            case 2:
                // The letter's case is the opposite of that used at the start: K4 is asked for as
                // k4. An existing key keeps its spelling, while one deleted before comes back with
                // the new one.
                key.createSubKey((n % 2 != 0 ? "K" : "k") + std::to_string(n));
                break;
            case 3:
                key.deleteSubKey("k" + std::to_string(n));
                break;
            case 4:
                // Commits behind the registry's back, so it gets no call that could tell it of the
                // change. Type 4 is REG_DWORD and the four bytes are 7 with the low byte first; a
                // name that is already there is left alone.
                other.exec("INSERT OR IGNORE INTO vals(key, name, fold, type, data) VALUES(" +
                           std::to_string(id) + ", 'o" + std::to_string(n) + "', 'O" +
                           std::to_string(n) + "', 4, x'07000000')");
                break;
            case 5:
                other.exec("DELETE FROM vals WHERE key = " + std::to_string(id) +
                           " AND fold IN ('V" + std::to_string(n) + "', 'O" + std::to_string(n) +
                           "')");
                other.exec("INSERT OR IGNORE INTO keys(parent, name, fold) VALUES(" +
                           std::to_string(id) + ", 'x" + std::to_string(n) + "', 'X" +
                           std::to_string(n) + "')");
                break;
            case 6: {
                // Written and rolled back: the rows are as before, the
                // answers must be too.
                RegistryTransaction transaction;
                key.setDword("t" + std::to_string(n), 1);
                key.deleteValue("v" + std::to_string(n));
                key.createSubKey("T" + std::to_string(n));
                // Read in mid-transaction, so the handle's place may come to rest on rows that the
                // rollback then removes. Leaving the case ends the transaction, and the comparison
                // below runs on the restored rows.
                const std::string inside = enumValue(handles[h], valueIndex[h]);
                valueIndex[h] = inside.empty() ? 0 : valueIndex[h] + 1;
                break;
            }
            case 7:  // a jump elsewhere
                // The new index may lie before or after the handle's place, or past the end, so
                // going on from the last row would give a wrong answer here.
                valueIndex[h] = next(100);
                keyIndex[h] = next(100);
                break;
            default:
                break;
        }
        const std::string value = enumValue(handles[h], valueIndex[h]);
        ASSERT_EQ(value, other.value(id, valueIndex[h])) << "step " << step;
        // Steps on by one, or starts over after the end, so each handle keeps walking the list
        // through the changes made between its reads.
        valueIndex[h] = value.empty() ? 0 : valueIndex[h] + 1;
        const std::string subKey = enumSubKey(handles[h], keyIndex[h]);
        ASSERT_EQ(subKey, other.subKey(id, keyIndex[h])) << "step " << step;
        keyIndex[h] = subKey.empty() ? 0 : keyIndex[h] + 1;
    }
    // The one-statement lists give what enumeration by index gives.
    std::vector<std::string> byIndex;
    for (DWORD i = 0;; ++i) {
        const std::string value = enumValue(key.handle(), i);
        if (value.empty()) {
            break;
        }
        // Cuts the data off again at the first colon, which is the separator because the names
        // used here contain none.
        byIndex.push_back(value.substr(0, value.find(':')));
    }
    EXPECT_EQ(key.valueNames(), byIndex);
    byIndex.clear();
    for (DWORD i = 0;; ++i) {
        const std::string subKey = enumSubKey(key.handle(), i);
        if (subKey.empty()) {
            break;
        }
        byIndex.push_back(subKey);
    }
    EXPECT_EQ(key.subKeyNames(), byIndex);
    EXPECT_EQ(key.status(), ERROR_SUCCESS);
}
