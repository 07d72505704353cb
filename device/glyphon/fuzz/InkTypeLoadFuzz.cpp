// Loads the ink types from registry values built from the input: every type
// code, strings without a terminator, binary values of 0 to 16 bytes, names
// that differ only in case, odd values under "Applications". Loading, reading
// and saving must neither crash nor read past a value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/glyphon/inktypes/InkTypes.h"
#include "platform/registry/Registry.h"
#include "platform/testing/FuzzInput.h"
#include "platform/testing/TempDir.h"

namespace {

namespace reg = zoq::platform::registry;

using Input = zoq::test::FuzzInput;

// Exactly four names, since two bits of the input pick one. The first two differ only in case.
constexpr std::string_view kTypeNames[] = {"Memo", "memo", "Notes", "Note\xC3\xA9"};
// The empty name stands for a key's default value. The choice is made modulo 6, so a name added
// here needs that number changed too.
constexpr std::string_view kValueNames[] = {"",          "Prompt Launch",       "PROMPT LAUNCH",
                                            "Protected", "Default Application", "Add to Archive"};

void walk(glyphon::IInkTypes& types) {
    std::int32_t count = 0;
    types.get_Count(&count);
    // Positions count from 1, so the loop runs up to and including `count`.
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<glyphon::IInkType> type;
        if (types.get_Item(glyphon::Variant::fromI4(i), &type) != glyphon::S_OK) {
            continue;
        }
        glyphon::Bstr text;
        type->get_Description(&text);
        glyphon::Variant value;
        for (std::string_view name : kValueNames) {
            type->get_Attribute(glyphon::Bstr(name), &value);
        }
        std::int32_t apps = 0;
        type->get_Count(&apps);
        std::shared_ptr<glyphon::IAppInfo> app;
        if (type->GetDefaultApplication(&app) == glyphon::S_OK) {
            app->get_CommandLine(&text);
        }
        // Saving writes the type back, which gives the second walk saved values to load.
        types.SaveInkType(type.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zoq::test::TempHome home;
    const std::string root = "Software\\ZOQ\\ZOQ Quenby";
    // The home is static and outlives a single input, so what an earlier input stored is deleted
    // first.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, root).deleteTree("Ink Types");

    Input in(data, size);
    for (int values = 0; !in.empty() && values < 64; ++values) {
        // One byte steers the whole step. For 0x0D, bit 0 is set and adds "Applications", bits 1
        // and 2 give 2 and pick "Notes", and the byte shifted by three gives 1 and picks "Prompt
        // Launch". Bit 7 would take the name from the input instead.
        const std::uint8_t op = in.byte();
        std::string path =
            std::string(glyphon::kInkTypesKey) + "\\" + std::string(kTypeNames[(op >> 1) & 3]);
        if ((op & 1) != 0) {
            path += "\\Applications";
        }
        std::string name =
            (op & 0x80) != 0 ? in.bytes(in.byte() % 12) : std::string(kValueNames[(op >> 3) % 6]);
        const reg::DWORD type = in.byte() % 12;
        // The bytes are stored with just this length and no terminator is added, so a string type
        // may lack one.
        const std::string bytes = in.bytes(in.byte() % 17);
        const reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, path);
        reg::RegSetValueEx(key.handle(), name, type,
                           reinterpret_cast<const reg::BYTE*>(bytes.data()),
                           static_cast<reg::DWORD>(bytes.size()));
    }
    walk(*glyphon::CInkTypes::load());
    walk(*glyphon::CInkTypes::load());  // again, after the saves
    return 0;
}
