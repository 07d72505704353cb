// Saving a large record file after one record changed: the save must write that
// record and the tables, not the other records.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "scrivo/notebook/ArrayFile.h"

namespace {

// A string buffer that counts the bytes written into it.
class CountingBuffer : public std::stringbuf {
public:
    std::streamsize written = 0;

protected:
    std::streamsize xsputn(const char* data, std::streamsize n) override {
        written += n;
        return std::stringbuf::xsputn(data, n);
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++written;
        }
        return std::stringbuf::overflow(c);
    }
};

// The record is the bare text, with no terminator or length field: readFrom takes all the bytes of
// the record, so zero bytes survive too.
class TextItem : public ArrayFileItem {
public:
    TextItem(const Lumora::Bytes& key, std::string text)
        : ArrayFileItem(key), text_(std::move(text)) {}
    std::string getTypeName() const override { return "Thumbnail"; }
    void readFrom(const Lumora::Bytes& record) override {
        text_.assign(record.data(), record.length());
    }
    Lumora::Bytes writeTo() override {
        return Lumora::Bytes(text_.data(), static_cast<std::uint32_t>(text_.size()));
    }
    // Unlike readFrom, which takes over a record's content, this marks the item as needing to be
    // written.
    void set(std::string text) {
        text_ = std::move(text);
        setMustWrite();
    }

private:
    std::string text_;
};

class TextFactory : public ArrayFileItemFactory {
public:
    std::string getTypeName() const override { return "Thumbnail"; }
    Lumora::Handle<ArrayFileItem> createItem(const Lumora::Bytes& key) override {
        // The text starts empty because readFrom replaces it whole.
        return Lumora::makeHandle<TextItem>(key, std::string());
    }
};

void BM_SaveAfterOneChange(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string record(200, 'r');
    // Declared before the stream, which keeps a pointer to it, so that it outlives the stream.
    CountingBuffer buffer;
    std::iostream stream(&buffer);
    TextFactory factory;
    ArrayFile file(stream, factory);
    for (int i = 0; i < records; ++i) {
        const std::string key = "page-" + std::to_string(i);
        file.addItem(Lumora::makeHandle<TextItem>(
            Lumora::Bytes(key.data(), static_cast<std::uint32_t>(key.size())), record));
    }
    // Saved outside the timed loop, so that the new records are not part of what is measured. The
    // count must be read before the loop resets it.
    file.save();
    const std::streamsize fileSize = buffer.written;

    const Lumora::Handle<ArrayFileItem> item = file.getItem(records / 2);
    // The cast holds because every item added above is a TextItem.
    auto& changed = static_cast<TextItem&>(*item);
    std::streamsize written = 0;
    int round = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Round 0 fills with 'a', round 25 with 'z', round 26 with 'a' again: the text differs
        // from the round before, while its length stays 200.
        changed.set(std::string(200, static_cast<char>('a' + round++ % 26)));
        // Reset each round, so that the counter reports the last save and not a sum.
        buffer.written = 0;
        file.save();
        written = buffer.written;
    }
    state.counters["file_bytes"] = static_cast<double>(fileSize);
    state.counters["bytes_written_per_save"] = static_cast<double>(written);
}
// With 10000 records of 200 bytes, the texts alone come to 2000000 bytes; a save that rewrote them
// all would show at least that many.
BENCHMARK(BM_SaveAfterOneChange)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
