// Word lists and grammars: thin handles over the controller's word-list and
// word-grammar components.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/TempFolders.h"
#include "platform/text/Utf8.h"
#include "recognition/engine/common/CharClass.h"
#include "recognition/penapi/Records.h"

namespace zoq::rec::vorn {

namespace {

// Only the add and query calls test for this value; the other calls resolve it like any other
// handle.
constexpr HWL kReservedList = 1;
// The controller's status for a word that is not in the list. QueryWordHWL turns it into 0, so it
// must be told apart from real failures before the status is mapped.
constexpr int32_t kWordNotFound = 1000;
// The mode sent by ReadHWL and WriteHWL, where the client gives an open file and no type.
constexpr uint16_t kFileModeHandle = 2;

// Word texts travel as UTF-8, as the word-list component reads them; the
// engine's characters are Latin-1, so a character above U+00FF (or a text
// that is not UTF-8) cannot be a word.
bool isLatin1Text(std::string_view text) {
    // The step is the length of the decoded character, so the header has no increment. An empty
    // text passes; callers that need a word test for that themselves.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = platform::text::utf8SequenceLength(text, at);
        // The zero length is tested first, so a broken sequence is never decoded and the loop
        // cannot stall by advancing 0 bytes. U+00E9 passes as a two-byte sequence, while U+20AC is
        // above 0xFF and fails the whole text.
        if (length == 0 || platform::text::decodeUtf8(text, at, length) > 0xFF) {
            return false;
        }
        at += length;
    }
    return true;
}

// The source of a create or add request: one word (kind 1) or a list of
// words ended by an empty one (kind 2), converted and copied.
struct Source {
    // Requests point into this string, so the Source must live until the controller call has
    // returned.
    std::string data;  // zero-terminated words, the list with its closing empty one
    uint16_t kind = 0;
};

// Gives nothing for a null source, an unknown type, an empty word or list, or a character outside
// Latin-1; one bad word refuses the whole list. Types 2 and 3 are not known here, so callers that
// support them must handle them first.
std::optional<Source> wordSource(const char* source, uint32_t type) {
    if (source == nullptr) {
        return std::nullopt;
    }
    Source out;
    if (type == 0) {
        if (*source == '\0' || !isLatin1Text(source)) {
            return std::nullopt;
        }
        out.data = source;
        out.data += '\0';
        out.kind = WORD_SOURCE_WORD;
        return out;
    }
    if (type != 1) {
        return std::nullopt;
    }
    // Each step skips a word and its zero. For "ab\0cd\0\0" the starts are 0 and 3, and the loop
    // stops at the empty word at 6. Without that closing empty word the loop would read past the
    // client's buffer.
    for (const char* text = source; *text != '\0'; text += std::strlen(text) + 1) {
        if (!isLatin1Text(text)) {
            return std::nullopt;
        }
        out.data += text;
        out.data += '\0';
    }
    // A list whose first word is empty has no words and is refused; type 2 of the create calls is
    // the way to ask for an empty one.
    if (out.data.empty()) {
        return std::nullopt;
    }
    // The second zero in a row marks the end of the list, so "ab" and "cd" become 7 bytes.
    out.data += '\0';
    out.kind = WORD_SOURCE_LIST;
    return out;
}

// A list that may be changed, read or written by the client.
WordList* ownList(HWL handle) {
    // The list pointer and the owner are cleared together when the recognizer closes, so a
    // non-null result also has an owner. The callers rely on this and use `owner` without a test.
    WordList* list = handleOf<WordList>(handle);
    return list != nullptr && list->list != nullptr && !list->system ? list : nullptr;
}

uint16_t fileMode(uint32_t type) {
    return type == 1 ? WORD_FILE_TEXT : type == 2 ? WORD_FILE_IMAGES : WORD_FILE_TEXT_CLIENT;
}

// Reading and writing use the same request; only the slot tells the controller which way the data
// goes. The request and the path are borrowed for the length of the call.
int32_t sendFile(WordList& list, uint16_t mode, const char* path, uint16_t slot) {
    REWordFileRequest request{mode, 3, path, list.list};
    return route(*list.owner, list.owner->controller, &request, slot);
}

// A temporary file of this process, removed when the object goes.
class TempFile {
public:
    // A failure does not leave the constructor as an exception but as an empty path, so users must
    // test path() before they open or send it.
    TempFile() {
        try {
            platform::ExclusiveFile file =
                platform::createExclusiveFile(platform::privateTempFolder(), "INWL", ".tmp");
            path_ = file.path;
        } catch (const std::exception&) {
            path_.clear();
        }
    }
    ~TempFile() {
        if (!path_.empty()) {
            // The overload with an error code is used because an exception from a destructor would
            // end the program; a file that cannot be removed is left behind.
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    // A copy would share the path, and the first of the two to go would delete the file under the
    // other.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct FileCloser {
    // The result of fclose is dropped, so write errors have to be caught earlier; copyWhole
    // flushes for that reason. unique_ptr does not call this for a null file, so a failed fopen
    // needs no special case.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Copies all of `from` over the start of `to` in 256-byte blocks, leaving
// both files where they were.
bool copyWhole(std::FILE* from, std::FILE* to) {
    // Both positions are saved before anything moves. A stream that cannot report its position,
    // such as a pipe, gives -1 and is refused with no data copied.
    const long fromAt = std::ftell(from);
    const long toAt = std::ftell(to);
    if (fromAt < 0 || toAt < 0 || std::fseek(from, 0, SEEK_SET) != 0 ||
        std::fseek(to, 0, SEEK_SET) != 0) {
        return false;
    }
    bool ok = true;
    char block[256];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, from);
        if (got != 0 && std::fwrite(block, 1, got, to) != got) {
            ok = false;
            break;
        }
        // A short block means the end of the file or a read error, and ferror tells which. A file
        // of 600 bytes gives 256, 256 and 88; one of 512 gives 256, 256 and 0, where the empty
        // block skips the write.
        if (got < sizeof block) {
            ok = std::ferror(from) == 0;
            break;
        }
    }
    // `ok` stands last in these conditions so that each call runs even after a failure; with `ok`
    // first, the positions would not be restored. The flush brings out errors for bytes still held
    // in the buffer.
    ok = std::fflush(to) == 0 && ok;
    ok = std::fseek(from, fromAt, SEEK_SET) == 0 && ok;
    return std::fseek(to, toAt, SEEK_SET) == 0 && ok;
}

int32_t queryOnce(WordList& list, const std::string& word) {
    REWordQueryRequest request{list.list, 2, word.c_str(), 0};
    // Returns the controller's raw status, because the caller must tell a missing word from a
    // failure.
    return route(*list.owner, list.owner->controller, &request, RE_WORD_QUERY);
}

// The word with its first letter in the other case, by the engine's case
// tables.
std::string flipFirstLetter(std::string_view word) {
    // The word must be non-empty Latin-1 text, as QueryWordHWL checks; otherwise the length could
    // be 0 or the narrowing to one byte would lose bits.
    const std::size_t length = platform::text::utf8SequenceLength(word, 0);
    const auto code = static_cast<uint8_t>(platform::text::decodeUtf8(word, 0, length));
    // A zero entry is taken as no form in that case. The lower table is tried first, then the
    // upper one, and a character with neither stays as it is.
    uint8_t flipped = CharLowerTable()[code];
    if (flipped == 0) {
        flipped = CharUpperTable()[code] != 0 ? CharUpperTable()[code] : code;
    }
    std::string out;
    platform::text::appendUtf8(out, flipped);
    // `length` is the byte length of the old first letter, 2 for U+00E9, so the rest is copied
    // from the next whole character.
    out.append(word.substr(length));
    return out;
}

}  // namespace

WordList::~WordList() {
    // The recognizer's set holds plain pointers, so a record must take itself out before it goes.
    // A null owner means the recognizer has let go of it already and must not be touched.
    if (owner != nullptr) {
        owner->wordLists.erase(this);
    }
}

Grammar::~Grammar() {
    if (owner != nullptr) {
        owner->grammars.erase(this);
    }
}

// Destroys the controller's objects but keeps the records, since clients may still hold their
// handles. It must run while the controller can still take calls. Destroy statuses are ignored:
// each record is detached either way.
void releaseWordSources(Recognizer& r) {
    // The loop walks a copy of the set, so it stays valid even if the set changes on the way.
    for (WordList* list : std::vector<WordList*>(r.wordLists.begin(), r.wordLists.end())) {
        // A system list is only detached; its controller object is not destroyed here.
        if (!list->system && list->list != nullptr) {
            route(r, r.controller, list->list, RE_WORD_DESTROY);
        }
        // The null list makes ownList refuse later calls, and the null owner lets DestroyHWL free
        // the handle without the controller.
        list->list = nullptr;
        list->owner = nullptr;
    }
    r.wordLists.clear();
    for (Grammar* grammar : std::vector<Grammar*>(r.grammars.begin(), r.grammars.end())) {
        if (grammar->grammar != nullptr) {
            route(r, r.controller, grammar->grammar, RE_GRAMMAR_DESTROY);
        }
        grammar->grammar = nullptr;
        grammar->owner = nullptr;
    }
    r.grammars.clear();
}

HWL wrapWordList(Recognizer& recognizer, void* controllerList, bool system) {
    auto list = std::make_unique<WordList>();
    // The set gets a plain pointer while ownership goes to the handle below; the destructor of the
    // record removes the pointer again.
    recognizer.wordLists.insert(list.get());
    list->owner = &recognizer;
    list->list = controllerList;
    list->system = system;
    return adoptHandle(std::move(list), HandleKind::wordList);
}

}  // namespace zoq::rec::vorn

using namespace zoq::rec::vorn;

HWL CreateHWL(HREC handle, const char* source, std::uint32_t type, std::uint32_t /*reserved*/) {
    Recognizer* r = handleOf<Recognizer>(handle);
    if (r == nullptr || r->controller == nullptr) {
        return 0;
    }
    const CallScope scope(r->guard);
    Source data;
    data.kind = WORD_SOURCE_EMPTY;
    // For type 2 the source is not looked at, and the request carries a null pointer with the
    // empty kind.
    if (type != 2) {
        std::optional<Source> words = wordSource(source, type);
        if (!words) {
            return 0;
        }
        data = std::move(*words);
    }
    REWordCreateRequest request{data.kind == WORD_SOURCE_EMPTY ? nullptr : data.data.c_str(),
                                data.kind, 2, 0, nullptr};
    // Success without an output object counts as a failure too, so no handle is made around a null
    // list.
    if (route(*r, r->controller, &request, RE_WORD_CREATE) != REC_SUCCESS ||
        request.output == nullptr) {
        return 0;
    }
    return wrapWordList(*r, request.output, false);
}

int DestroyHWL(HWL handle) {
    // This test has to come before ownList, which refuses a detached record because its list is
    // null; the handle could then never be freed.
    if (const WordList* left = handleOf<WordList>(handle);
        left != nullptr && left->owner == nullptr) {
        return destroyHandle(handle) ? kOk : kError;  // its recognizer has closed
    }
    WordList* list = ownList(handle);
    if (list == nullptr) {
        return kError;
    }
    {
        const CallScope scope(list->owner->guard);
        // The controller's list goes first. If that fails, the handle is kept and the client can
        // try again.
        if (route(*list->owner, list->owner->controller, list->list, RE_WORD_DESTROY) !=
            REC_SUCCESS) {
            return kError;
        }
    }
    destroyHandle(handle);
    return kOk;
}

int AddWordsHWL(HWL handle, const char* source, std::uint32_t type) {
    if (handle == kReservedList) {
        return kNotSupported;
    }
    WordList* list = ownList(handle);
    if (list == nullptr) {
        return kError;
    }
    const CallScope scope(list->owner->guard);
    REWordAddRequest request{nullptr, 0, 2, list->list};
    // Declared outside the branch because the request points into its text, which must still exist
    // when the request is sent below.
    std::optional<Source> words;
    if (type == 3) {
        // The other list needs only a live controller object, so a system list may serve as the
        // source though it cannot be the target.
        const WordList* other = handleOf<WordList>(reinterpret_cast<HWL>(source));
        if (other == nullptr || other->list == nullptr) {
            return kError;
        }
        request = REWordAddRequest{other->list, WORD_SOURCE_HANDLE, 0, list->list};
    } else {
        words = wordSource(source, type);
        if (!words) {
            return kError;
        }
        request.data = words->data.c_str();
        request.kind = words->kind;
    }
    return mapControllerStatus(route(*list->owner, list->owner->controller, &request, RE_WORD_ADD));
}

int QueryWordHWL(HWL handle, const char* word) {
    if (handle == kReservedList) {
        return kNotSupported;
    }
    // Uses handleOf and not ownList, because a query changes nothing and is allowed on a system
    // list too.
    WordList* list = handleOf<WordList>(handle);
    if (list == nullptr || list->list == nullptr || word == nullptr) {
        return kError;
    }
    if (*word == '\0' || !isLatin1Text(word)) {
        return kError;
    }
    const CallScope scope(list->owner->guard);
    // Any status but success leads to the second try, and only the second status is reported.
    if (queryOnce(*list, word) == REC_SUCCESS) {
        return kOk;
    }
    // Only the first letter changes: "HELLO" is tried again as "hELLO", not as "hello".
    const int32_t status = queryOnce(*list, flipFirstLetter(word));
    return status == REC_SUCCESS ? kOk : status == kWordNotFound ? 0 : mapControllerStatus(status);
}

int ReadFileHWL(HWL handle, const char* path, std::uint32_t type) {
    WordList* list = ownList(handle);
    if (list == nullptr || path == nullptr || *path == '\0') {
        return kError;
    }
    const CallScope scope(list->owner->guard);
    return mapControllerStatus(sendFile(*list, fileMode(type), path, RE_WORD_FILE_READ));
}

int WriteFileHWL(HWL handle, const char* path, std::uint32_t type) {
    WordList* list = ownList(handle);
    if (list == nullptr || path == nullptr || *path == '\0') {
        return kError;
    }
    const CallScope scope(list->owner->guard);
    return mapControllerStatus(sendFile(*list, fileMode(type), path, RE_WORD_FILE_WRITE));
}

int ReadHWL(HWL handle, std::FILE* file) {
    WordList* list = ownList(handle);
    if (list == nullptr || file == nullptr) {
        return kError;
    }
    const CallScope scope(list->owner->guard);
    const TempFile temp;
    if (temp.path().empty()) {
        return kError;
    }
    {
        // The request takes a path, so the client's open file is first copied to a temporary one.
        // The inner block closes that copy before the controller is given its name.
        const FilePtr copy(std::fopen(temp.path().c_str(), "wb"));
        if (!copy || !copyWhole(file, copy.get())) {
            return kError;
        }
    }
    return mapControllerStatus(
        sendFile(*list, kFileModeHandle, temp.path().c_str(), RE_WORD_FILE_READ));
}

int WriteHWL(HWL handle, std::FILE* file) {
    WordList* list = ownList(handle);
    if (list == nullptr || file == nullptr) {
        return kError;
    }
    const CallScope scope(list->owner->guard);
    const TempFile temp;
    if (temp.path().empty()) {
        return kError;
    }
    const int32_t status =
        sendFile(*list, kFileModeHandle, temp.path().c_str(), RE_WORD_FILE_WRITE);
    // The client's file has not been touched at this point, so a failed write leaves its content
    // as it was.
    if (status != REC_SUCCESS) {
        return mapControllerStatus(status);
    }
    // Declared after `temp`, so it is destroyed first: the file is closed before it is removed.
    const FilePtr written(std::fopen(temp.path().c_str(), "rb"));
    if (!written || !copyWhole(written.get(), file)) {
        return kError;
    }
    return kOk;
}

int GetSystemWordlistHREC(HREC handle, HWL* list) {
    // Only a stored value is read and the controller is not called, so no CallScope is opened.
    const Recognizer* r = handleOf<Recognizer>(handle);
    if (r == nullptr || list == nullptr) {
        return kError;
    }
    *list = r->systemWordList;
    return kOk;
}

HWG CreateHWG(HREC handle, const char* source, std::uint32_t type, std::uint32_t /*reserved*/) {
    Recognizer* r = handleOf<Recognizer>(handle);
    if (r == nullptr || r->controller == nullptr) {
        return 0;
    }
    const CallScope scope(r->guard);
    Source data;
    data.kind = WORD_SOURCE_EMPTY;
    if (type != 2) {
        std::optional<Source> words = wordSource(source, type);
        if (!words) {
            return 0;
        }
        data = std::move(*words);
    }
    REGrammarCreateRequest request{data.kind == WORD_SOURCE_EMPTY ? nullptr : data.data.c_str(),
                                   data.kind, 0, 0, nullptr};
    if (route(*r, r->controller, &request, RE_GRAMMAR_CREATE) != REC_SUCCESS ||
        request.output == nullptr) {
        return 0;
    }
    auto grammar = std::make_unique<Grammar>();
    // Registered with the recognizer so that releaseWordSources can detach the grammar if the
    // client still holds it when the recognizer closes.
    r->grammars.insert(grammar.get());
    grammar->owner = r;
    grammar->grammar = request.output;
    return adoptHandle(std::move(grammar), HandleKind::grammar);
}

int DestroyHWG(HWG handle) {
    Grammar* grammar = handleOf<Grammar>(handle);
    // A detached grammar has no controller object left, so only its handle is freed; the check
    // below would refuse it.
    if (grammar != nullptr && grammar->owner == nullptr) {
        return destroyHandle(handle) ? kOk : kError;  // its recognizer has closed
    }
    if (grammar == nullptr || grammar->grammar == nullptr) {
        return kError;
    }
    {
        const CallScope scope(grammar->owner->guard);
        if (route(*grammar->owner, grammar->owner->controller, grammar->grammar,
                  RE_GRAMMAR_DESTROY) != REC_SUCCESS) {
            return kError;
        }
    }
    destroyHandle(handle);
    return kOk;
}

int AddGrammarHWG(HWG handle, const char* source, std::uint32_t type) {
    Grammar* grammar = handleOf<Grammar>(handle);
    if (grammar == nullptr || grammar->grammar == nullptr) {
        return kError;
    }
    const CallScope scope(grammar->owner->guard);
    REGrammarAddRequest request{nullptr, 0, grammar->grammar};
    std::optional<Source> words;
    if (type == 3) {
        // Here `source` is a grammar handle in pointer form, and the controller receives that
        // grammar's object in place of text.
        const Grammar* other = handleOf<Grammar>(reinterpret_cast<HWG>(source));
        if (other == nullptr || other->grammar == nullptr) {
            return kError;
        }
        request.data = other->grammar;
        request.kind = WORD_SOURCE_HANDLE;
    } else {
        words = wordSource(source, type);
        if (!words) {
            return kError;
        }
        request.data = words->data.c_str();
        request.kind = words->kind;
    }
    return mapControllerStatus(
        route(*grammar->owner, grammar->owner->controller, &request, RE_GRAMMAR_ADD));
}

int ReadFileHWG(HWG handle, const char* path, std::uint32_t /*type*/) {
    Grammar* grammar = handleOf<Grammar>(handle);
    if (grammar == nullptr || grammar->grammar == nullptr || path == nullptr || *path == '\0') {
        return kError;
    }
    const CallScope scope(grammar->owner->guard);
    // There is no separate read slot for grammars: the path goes out as the data of an add
    // request, and the file kind tells the controller to treat it as one.
    REGrammarAddRequest request{path, WORD_SOURCE_FILE, grammar->grammar};
    return mapControllerStatus(
        route(*grammar->owner, grammar->owner->controller, &request, RE_GRAMMAR_ADD));
}
