// Loads arbitrary bytes as a record file. Whatever the data, load, access and a
// following save must either work or throw a standard exception: never crash,
// hang or allocate beyond the input's size.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "scrivo/notebook/ArrayFile.h"

namespace {

class RawItem : public ArrayFileItem {
public:
    explicit RawItem(const Lumora::Bytes& key) : ArrayFileItem(key) {}
    std::string getTypeName() const override { return "Note"; }
    void readFrom(const Lumora::Bytes& record) override { record_ = record; }
    Lumora::Bytes writeTo() override { return record_; }

private:
    Lumora::Bytes record_;
};

class RawFactory : public ArrayFileItemFactory {
public:
    std::string getTypeName() const override { return "Note"; }
    Lumora::Handle<ArrayFileItem> createItem(const Lumora::Bytes& key) override {
        return Lumora::makeHandle<RawItem>(key);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses a lazy or a full load.
    const bool lazy = data[0] & 1;
    std::stringstream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    RawFactory factory;
    ArrayFile file(stream, factory);
    try {
        file.load(!lazy);
        for (std::int32_t i = 0; i < file.getItemCount(); ++i) {
            const auto item = file.getItem(i);
            file.access(item->getID());
            if (i == 0) {
                item->setMustWrite();  // moves or rewrites one record
            }
        }
        file.addItem(Lumora::makeHandle<RawItem>(Lumora::Bytes("k", 1)));
        file.save();
    } catch (const std::exception&) {
    }
    return 0;
}
