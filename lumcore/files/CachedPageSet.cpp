/*
 * Ties a page set to its storage: it loads the page table at opening, leaves page bodies to be
 * read later, and saves either by an incremental update or by writing the whole set.
 * CachedPageSetValue holds the shared file pointers and the page list, and CachedPageSet drives
 * opening and saving through it. A whole save is first rendered in memory, because unread pages
 * still come from the old bytes, and only then written. Inner helpers report failures as
 * IOException, to which the saving methods add the file's name.
 */
#include "lumcore/files/CachedPageSet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/FileInformationV10.h"
#include "lumcore/files/PageSetUpdate.h"
#include "lumcore/files/RandomAccessFilePointers.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/WriterV10.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/io/InkOutputStream.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/RollbackJournal.h"

namespace Lumora {

CachedPageSetValue::CachedPageSetValue(const Handle<RandomAccessFilePointers>& pointers) {
    setPointers(pointers);
}

CachedPageSetValue::~CachedPageSetValue() {
    // Detaches through the same path as a change of pointers, so attachValue() and detachValue()
    // stay paired.
    setPointers(Handle<RandomAccessFilePointers>());
}

// The new pointers are attached before the old ones are detached. Setting the same pointers again
// does nothing, so a value is not counted twice.
void CachedPageSetValue::setPointers(const Handle<RandomAccessFilePointers>& pointers) {
    if (pointers == pointers_) {
        return;
    }
    if (pointers) {
        pointers->attachValue();
    }
    if (pointers_) {
        pointers_->detachValue();
    }
    pointers_ = pointers;
}

// Made at first use, so page calls work on a value that was never loaded.
FileInformationV10& CachedPageSetValue::information() {
    if (!information_) {
        information_ = makeHandle<FileInformationV10>();
    }
    return *information_;
}

void CachedPageSetValue::load(PageSet& set) {
    ReaderV10* handler = nullptr;
    try {
        handler = pointers_->handler();
    } catch (const UnsupportedAccessException&) {
        // Passed on as it is: the CachedPageSet constructor answers it by reading the storage as
        // another format.
        throw;
    } catch (const IOException&) {
        // No format number: a missing or empty file is a new notebook.
        information_ = makeHandle<FileInformationV10>();
        return;
    }
    if (!handler) {
        throw UnsupportedAccessException("File format does not support random access");
    }
    // Past the format number, a short file is damage: opening it as empty
    // would let the next save replace its pages with nothing.
    try {
        handler->readPageTable(pointers_->demarshaller());
        // Set before the attributes are read, since `set` answers its page calls from this
        // information.
        information_ = handler->fileInformation();
        handler->readPageSetAttributes(set, pointers_->demarshaller());
    } catch (const UnsupportedAccessException&) {
        throw;
    } catch (const IOException& e) {
        throw FileFormatException("IO exception while reading page set: " + e.getMessage());
    }
}

void CachedPageSetValue::replace(PageSetValue& other) {
    if (&other == this) {
        return;
    }
    PageSetValue::replace(other);
    // Pointers and information are shared, not copied: both values then work on the same page
    // list, and a page added through one shows in the other.
    if (auto* cached = dynamic_cast<CachedPageSetValue*>(&other)) {
        setPointers(cached->pointers_);
        information_ = cached->information_;
        return;
    }
    // A set of another kind brings only its pages; pointers_ stays, so they will be saved to this
    // value's own storage.
    FileInformationV10& info = information();
    const InkArray<Page>& pages = other.pages();
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        info.addPage(pages.at(i));
    }
}

void CachedPageSetValue::addPage(const Page& page) {
    information().addPage(page);
}

void CachedPageSetValue::deletePageAt(std::int32_t index) {
    information().deletePageAt(index);
}

void CachedPageSetValue::movePageAt(std::int32_t from, std::int32_t to) {
    information().movePageAt(from, to);
}

const InkArray<Page>& CachedPageSetValue::pages() {
    return information().pages();
}

std::int32_t CachedPageSetValue::indexOf(const Bytes& pageID) {
    return information().indexOf(pageID);
}

std::int32_t CachedPageSetValue::indexOf(const Page& page) {
    const InkArray<Page>& list = pages();
    for (std::int32_t i = 0; i < list.size(); ++i) {
        if (list.at(i) == page) {
            return i;
        }
    }
    // A page that is not found gives the size of the list, not -1: with three pages the answer is
    // 3. Callers must compare with pageCount().
    return list.size();
}

void CachedPageSetValue::insertPageAt(const Page& page, std::int32_t index) {
    // Without detach, a page that already has a cached value keeps it, with its file place and
    // unread state; another page gets a new, dirty one.
    information().insertPageAt(CachedPage(page, false), index);
}

Page CachedPageSetValue::pageAt(std::int32_t index) {
    // The index is handed on without a check here.
    return pages().at(index);
}

std::int32_t CachedPageSetValue::pageCount() {
    return pages().size();
}

void CachedPageSetValue::statusOfPages(const char* prefix, std::ostream& os) {
    const InkArray<Page>& list = pages();
    os << prefix << "CachedPageSet's size == " << list.size() << '\n';
    for (std::int32_t i = 0; i < list.size(); ++i) {
        os << "\t\t& (Page # " << i << ") ";
        // Sharing the value means that printing reads no page from the file. A page without a
        // cached value shows as "present, dirty at offset ffffffff with size 0".
        writePageState(os, CachedPage(list.at(i), false));
    }
}

namespace {

Handle<CachedPageSetValue> valueOn(Storage& storage) {
    return makeHandle<CachedPageSetValue>(makeHandle<RandomAccessFilePointers>(storage));
}

// The marshaller of a save to the page set's own file: the aggregator that
// read the file, so that the attribute classes keep their numbers.
AttributeMarshaller& marshallerFor(const RandomAccessFilePointers* pointers,
                                   std::unique_ptr<AttributesAggregator>& made) {
    if (pointers) {
        // One aggregator can both read and write attributes, so the reading side is asked whether
        // it can serve as the marshaller.
        if (auto* aggregator = dynamic_cast<AttributesAggregator*>(pointers->demarshaller())) {
            return *aggregator;
        }
    }
    // The caller owns the new aggregator through `made`, which must live as long as the returned
    // reference is used.
    made = std::make_unique<AttributesAggregator>();
    return *made;
}

// The whole file in memory first: the pages not yet read must be read from
// the old file before any of it is overwritten.
std::string renderWhole(const PageSet& pageSet, AttributeMarshaller& marshaller,
                        IOListener* listener) {
    std::stringstream memory;
    WriterV10 writer(memory, listener);
    // Unread pages are read from the old file during this call, so a damaged one can make it throw
    // while the file is still untouched.
    writer.writePageSet(pageSet, &marshaller);
    return memory.str();
}

// An output that could not be made: the system's reason when the storage is
// a file (the file, else its folder, refused), for the caller to name it.
void checkOutput(const std::ostream* out, const std::string& path) {
    if (out && !out->fail()) {
        return;
    }
    if (path.empty()) {
        throw IOException("bad output stream");
    }
    int error = 0;
    // Opened without O_CREAT or O_TRUNC, so asking for the reason neither creates the file nor
    // empties it.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
    } else {
        error = errno;
    }
    // The file does not exist or can be opened, so the folder is asked next. A bare name such as
    // "notes" has an empty parent path, which stands for the current folder.
    if (error == 0 || error == ENOENT) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        error = ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 ? 0 : errno;
    }
    throw IOException(error != 0 ? std::string("Error writing file: ") + std::strerror(error)
                                 : std::string("Error writing file"));
}

// A failed write, naming the file and keeping the reason it was given.
[[noreturn]] void throwNamed(const std::string& path, const IOException& failure) {
    // Without a path there is nothing to name, and the failure goes on with its text unchanged.
    if (path.empty()) {
        throw failure;
    }
    std::string reason = failure.getMessage();
    constexpr std::string_view prefix = "Error writing file: ";
    // Strips the general prefix so that it does not appear twice: "Error writing file: No space
    // left on device" for the path "notes" becomes "Could not write notes: No space left on
    // device".
    if (reason.starts_with(prefix)) {
        reason.erase(0, prefix.size());
    }
    throw IOException("Could not write " + path + ": " + reason);
}

// Replaces the contents of a file that streams stay open on: the same file
// is rewritten, its old bytes saved in a journal until the new ones are
// durable, so a crash leaves one or the other.
void rewriteInPlace(const std::string& path, const std::string& bytes) {
    try {
        zoq::platform::RollbackJournal journal(path);
        journal.write(0, bytes);
        // Cuts off what the old contents had beyond the new: going from 1000 bytes to 600, the
        // last 400 would otherwise stay behind. The commit comes last, when both the bytes and the
        // length are in place.
        journal.truncate(bytes.size());
        journal.commit();
    } catch (const std::system_error& e) {
        // Turned into an IOException because that is what the saving methods catch to add the
        // file's name.
        throw IOException(std::string("Error writing file: ") + e.what());
    }
}

void writeBytes(std::ostream& out, const std::string& bytes) {
    // Exceptions are switched off so that a failure shows in the fail() test below. The state is
    // cleared before seekp(), which would do nothing on a stream that had failed earlier.
    out.exceptions(std::ios::goodbit);
    out.clear();
    out.seekp(0);
    // Cleared so that an error left by some earlier call is not taken for the cause of this one.
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test, as buffered bytes may fail only when they really go out.
    out.flush();
    if (out.fail()) {
        // Leaves the stream usable, so that a later save can try again.
        out.clear();
        throw IOException(InkOutputStream::failureText());
    }
}

}  // namespace

CachedPageSet::CachedPageSet() = default;

CachedPageSet::CachedPageSet(Storage& storage, IOListener* listener) : PageSet(valueOn(storage)) {
    // Not null here, as valueOn() has just made a value of this type.
    CachedPageSetValue& value = *cachedValue();
    try {
        value.load(*this);
    } catch (const UnsupportedAccessException&) {
        // Another format: read whole and kept as new pages, so that the
        // first save writes the whole file as format 11.
        std::unique_ptr<std::istream> in = storage.createInputStream();
        if (!in) {
            throw IOException("bad input stream");
        }
        Reader reader(*in, listener);
        // Reads with the demarshaller of the pointers, the one marshallerFor() asks for at the
        // next save, so both can work with the same attribute classes.
        replace(reader.readPageSet(value.pointers()->demarshaller()));
    }
}

// Does not load the storage: the set starts with the pages of `pageSet`.
CachedPageSet::CachedPageSet(Storage& storage, const PageSet& pageSet) : PageSet(valueOn(storage)) {
    replace(pageSet);
}

CachedPageSet::CachedPageSet(const CachedPageSet& other) = default;
CachedPageSet& CachedPageSet::operator=(const CachedPageSet& other) = default;
CachedPageSet::~CachedPageSet() = default;

CachedPageSetValue* CachedPageSet::cachedValue() const {
    return dynamic_cast<CachedPageSetValue*>(getPageSetValue().get());
}

// Tries the incremental update first and falls back to the whole file when prepareUpdate() returns
// null. A set without a cached value has nowhere to go and throws.
void CachedPageSet::writeToStorage(IOListener* listener) {
    CachedPageSetValue* value = cachedValue();
    if (!value) {
        throw Exception("Cached page set has no storage!");
    }
    FileInformationV10& info = *value->fileInformation();
    // Pages read from a damaged file may be incomplete, so the save is refused before anything is
    // written.
    if (!info.damage.empty()) {
        throw IOException(info.damage);
    }
    if (std::unique_ptr<PageSetUpdate> update = prepareUpdate(listener)) {
        update->write();
        // Runs only after write() has returned; an exception there leaves the update unfinished.
        finishUpdate(*update);
        return;
    }
    RandomAccessFilePointers& pointers = *value->pointers();
    try {
        checkOutput(pointers.outputStream(), pointers.filePath());
        std::unique_ptr<AttributesAggregator> made;
        AttributeMarshaller& marshaller = marshallerFor(&pointers, made);
        // Deleted pages may come back; their bodies are about to move.
        for (std::int32_t i = 0; i < info.deletedPages().size(); ++i) {
            // The temporary page shares the cached value, so the body read here stays with the
            // deleted page after the temporary is gone.
            CachedPage(info.deletedPages().at(i), false).readFromStorage();
        }
        // Must be complete before either branch below touches the storage.
        const std::string bytes = renderWhole(*this, marshaller, listener);
        if (!pointers.filePath().empty()) {
            // A file with a path goes through the journal; other storage has only its stream and
            // is written directly.
            rewriteInPlace(pointers.filePath(), bytes);
        } else {
            writeBytes(*pointers.outputStream(), bytes);
        }
    } catch (const IOException& failure) {
        throwNamed(pointers.filePath(), failure);
    }
}

std::unique_ptr<PageSetUpdate> CachedPageSet::prepareUpdate(IOListener* listener) {
    CachedPageSetValue* value = cachedValue();
    if (!value) {
        throw Exception("Cached page set has no storage!");
    }
    FileInformationV10& info = *value->fileInformation();
    RandomAccessFilePointers& pointers = *value->pointers();
    // Null is no failure: it tells the caller that only a whole save will do. For a damaged set
    // this does not give the reason; readOnlyReason() does.
    if (!info.damage.empty() || !pointers.supportsIncrementalUpdate() || !info.isComplete()) {
        return nullptr;
    }
    try {
        checkOutput(pointers.outputStream(), pointers.filePath());
        std::unique_ptr<AttributesAggregator> made;
        AttributeMarshaller& marshaller = marshallerFor(&pointers, made);
        std::stringstream unused;
        WriterV10 writer(unused, listener);
        // The update is given the information and the pointers of the open storage, while the
        // writer's own stream is a scratch buffer that is dropped on return.
        return writer.prepareUpdate(value->fileInformation(), value->pointers(), *this,
                                    &marshaller);
    } catch (const IOException& failure) {
        throwNamed(pointers.filePath(), failure);
    }
}

// Kept apart from write() so that a caller of prepareUpdate() can run the two steps itself and
// still get failures that name the file.
void CachedPageSet::finishUpdate(PageSetUpdate& update) {
    try {
        update.finish();
    } catch (const IOException& failure) {
        const CachedPageSetValue* value = cachedValue();
        throwNamed(value ? value->pointers()->filePath() : std::string(), failure);
    }
}

// The same text with which writeToStorage() refuses a save; empty when no damage is recorded or
// there is no cached value.
std::string CachedPageSet::readOnlyReason() const {
    const CachedPageSetValue* value = cachedValue();
    return value && value->fileInformation().get() ? value->fileInformation()->damage
                                                   : std::string();
}

void CachedPageSet::writeToStorage(Storage& storage, IOListener* listener) {
    // The kind of storage decides the way of writing: only a FileStorage has a path, and with it
    // the choice between rewriting in place and an atomic write.
    const auto* file = dynamic_cast<const FileStorage*>(&storage);
    const std::string path = file ? file->getName() : std::string();
    try {
        std::unique_ptr<std::ostream> out = storage.createOutputStream();
        checkOutput(out.get(), path);
        // A fresh aggregator: the one reading this page set's own file must
        // keep that file's class numbers for the pages still to be read.
        AttributesAggregator marshaller;
        const std::string bytes = renderWhole(*this, marshaller, listener);
        if (!file) {
            writeBytes(*out, bytes);
            return;
        }
        // The stream served to show that the file can be written. It is closed before the file is
        // written by path.
        out.reset();
        const CachedPageSetValue* value = cachedValue();
        std::error_code ec;
        // Compares the files themselves, not their names, so a symbolic link to the open file
        // counts as the same one. With the error code passed in, a failed comparison answers false
        // instead of throwing.
        const bool ownFile = value && !value->pointers()->filePath().empty() &&
                             std::filesystem::equivalent(value->pointers()->filePath(), path, ec);
        if (ownFile) {
            // Streams stay open on this file: it must remain the same file.
            rewriteInPlace(path, bytes);
            return;
        }
        try {
            zoq::platform::writeFileAtomically(path, bytes);
        } catch (const std::system_error& e) {
            // Thrown from inside the outer try, so the handler below catches it and adds the path.
            throw IOException(std::string("Error writing file: ") + e.what());
        }
    } catch (const IOException& failure) {
        throwNamed(path, failure);
    }
}

// False when there is no cached value; otherwise the pointers decide whether they can move to the
// new storage.
bool CachedPageSet::replaceStorage(Storage& storage) {
    CachedPageSetValue* value = cachedValue();
    return value && value->pointers()->replaceStorage(storage);
}

}  // namespace Lumora
