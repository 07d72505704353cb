/*
 * Builds a chain of in-memory COM-style objects that a test can steer and inspect through one
 * shared FakeScript. A test fills the script and hands it to FakeApplication. That leads to the
 * manager, which hands out the device and the settings, and on through device, state and menu to
 * single menu items. The objects down to the menu share the script by shared_ptr and read it at
 * call time, so a result changed between two calls takes effect on objects already handed out.
 * Menu writes go back into the script, where the test reads them together with the counters and
 * the call log.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/glyphon/GlyphonClient.h"

// A scripted stand-in for the device automation server in tests. Each step of
// the object path answers `results[step]`; a failing step hands out nothing.
// The counters and the call log say what reached the fake.
namespace glyphon::testing {

// The enumerators index FakeScript::results, so kStepCount has to stay last: it gives the array
// its size.
enum Step { kManager, kDevice, kUpload, kState, kFolderMenu, kSettings, kSaveSettings, kStepCount };

// One entry of the notepad's folder menu.
struct FakeMenuEntry {
    std::string name;
    std::string type = "Folder";
    std::int16_t id = 0;
    std::int16_t mode = 0;
    std::int16_t immediacy = 0;
};

struct FakeScript {
    // A success code other than S_OK, such as S_FALSE, reaches the caller unchanged and the object
    // is still handed out; only a FAILED code holds it back.
    HRESULT results[kStepCount] = {S_OK, S_OK, S_OK, S_OK, S_OK, S_OK, S_OK};
    // Answer S_OK yet hand out no object, as a broken server might.
    bool nullObjects = false;
    // Counts calls to incrUpload, including those answered with a scripted failure.
    int uploads = 0;
    int settingsSaved = 0;
    std::string unfiledFolder = "Unfiled";
    HRESULT unfiledResult = S_OK;
    // ensureValidFolderName drops leading spaces, removes the first of these
    // characters it finds and cuts the name at 16 characters.
    std::string refusedCharacters = "*";
    // A failure here or in unfiledResult is returned before the output string is touched.
    HRESULT validNameResult = S_OK;
    // Stored from 0 but addressed from 1 by FakeMenu, so menu item 1 is folderMenu[0].
    std::vector<FakeMenuEntry> folderMenu;
    // "SetMenuItem <index> <name>", "incrUpload", "setDeviceMenu <index>",
    // "saveSettings", in call order.
    std::vector<std::string> calls;
};

class FakeMenuItem : public IDuvAdedozMenuItem {
public:
    // The item owns a copy of the entry, so a later SetMenuItem does not change an item that was
    // handed out before.
    explicit FakeMenuItem(FakeMenuEntry entry) : entry_(std::move(entry)) {}
    HRESULT get_Name(std::string* name) override { return give(name, entry_.name); }
    HRESULT get_Type(std::string* type) override { return give(type, entry_.type); }
    HRESULT get_Id(std::int16_t* id) override { return give(id, entry_.id); }
    HRESULT get_mode(std::int16_t* mode) override { return give(mode, entry_.mode); }
    HRESULT get_immediacy(std::int16_t* immediacy) override {
        return give(immediacy, entry_.immediacy);
    }

private:
    // Shared by the getters above: a null output pointer gives E_POINTER, otherwise the value is
    // copied out.
    template <class T>
    static HRESULT give(T* out, const T& value) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = value;
        return S_OK;
    }
    FakeMenuEntry entry_;
};

class FakeMenu : public IDuvAdedozMenu {
public:
    explicit FakeMenu(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    HRESULT get_Count(std::int32_t* count) override {
        *count = static_cast<std::int32_t>(script_->folderMenu.size());
        return S_OK;
    }
    HRESULT get_Item(const Variant& item1Based,
                     std::shared_ptr<IDuvAdedozMenuItem>* item) override {
        // A variant that yields no I4 becomes 0, which the range check below refuses. With three
        // entries, 1 to 3 are accepted and 3 reads element 2.
        const std::int32_t index = item1Based.toI4().value_or(0);
        if (index < 1 || index > static_cast<std::int32_t>(script_->folderMenu.size())) {
            return E_FAIL;
        }
        *item = std::make_shared<FakeMenuItem>(script_->folderMenu[std::size_t(index - 1)]);
        return S_OK;
    }
    HRESULT SetMenuItem(const Variant& item1Based, std::string_view name, std::string_view type,
                        std::int16_t mode, std::int16_t immediacy, std::int16_t id) override {
        const std::int32_t index = item1Based.toI4().value_or(0);
        if (index < 1 || index > static_cast<std::int32_t>(script_->folderMenu.size())) {
            return E_FAIL;
        }
        // The parameters come as mode, immediacy, id, but the struct wants id, mode, immediacy.
        // All three are 16-bit integers, so the compiler would not notice a swap.
        script_->folderMenu[std::size_t(index - 1)] =
            FakeMenuEntry{std::string(name), std::string(type), id, mode, immediacy};
        // Logged only after the entry is replaced; a refused index leaves both the menu and the
        // log as they were.
        script_->calls.push_back("SetMenuItem " + std::to_string(index) + " " + std::string(name));
        return S_OK;
    }

private:
    std::shared_ptr<FakeScript> script_;
};

class FakeState : public IDuvAdedozState {
public:
    explicit FakeState(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    HRESULT get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* menu) override {
        if (FAILED(script_->results[kFolderMenu])) {
            return script_->results[kFolderMenu];
        }
        // With nullObjects set, the caller's pointer is left untouched while the call still
        // reports success.
        if (!script_->nullObjects) {
            *menu = std::make_shared<FakeMenu>(script_);
        }
        return script_->results[kFolderMenu];
    }

private:
    std::shared_ptr<FakeScript> script_;
};

class FakeDevice : public IDuvAdedoz {
public:
    explicit FakeDevice(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    // Counts and logs before answering, so a test can see that a failing upload was attempted.
    HRESULT incrUpload() override {
        ++script_->uploads;
        script_->calls.push_back("incrUpload");
        return script_->results[kUpload];
    }
    HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) override {
        if (FAILED(script_->results[kState])) {
            return script_->results[kState];
        }
        if (!script_->nullObjects) {
            *state = std::make_shared<FakeState>(script_);
        }
        return script_->results[kState];
    }
    // The menu pointer is ignored and no scripted result applies; only the index is logged, as 0
    // when the variant yields no I4.
    HRESULT setDeviceMenu(IDuvAdedozMenu*, const Variant& index) override {
        script_->calls.push_back("setDeviceMenu " + std::to_string(index.toI4().value_or(0)));
        return S_OK;
    }

private:
    std::shared_ptr<FakeScript> script_;
};

class FakeSettings : public IDuvAdedozSettings {
public:
    explicit FakeSettings(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    // Like incrUpload, this records the attempt even when kSaveSettings is scripted to fail.
    HRESULT saveUsersCurrentSettingsFromDeviceToFile() override {
        ++script_->settingsSaved;
        script_->calls.push_back("saveSettings");
        return script_->results[kSaveSettings];
    }

private:
    std::shared_ptr<FakeScript> script_;
};

class FakeManager : public IDuvAdedozManager {
public:
    explicit FakeManager(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    HRESULT get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) override {
        return handOut(kDevice, device, [&] { return std::make_shared<FakeDevice>(script_); });
    }
    HRESULT get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) override {
        return handOut(kSettings, settings,
                       [&] { return std::make_shared<FakeSettings>(script_); });
    }

private:
    // Checks the output pointer first, then the scripted result, and calls make() only when an
    // object is really to be handed out. The shared_ptr to the fake that make() returns converts
    // to the interface pointer T on assignment.
    template <class T, class Make>
    HRESULT handOut(Step step, std::shared_ptr<T>* out, Make make) {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (FAILED(script_->results[step])) {
            return script_->results[step];
        }
        if (!script_->nullObjects) {
            *out = make();
        }
        return script_->results[step];
    }
    std::shared_ptr<FakeScript> script_;
};

class FakeApplication : public IApplication {
public:
    explicit FakeApplication(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    HRESULT GetUnfiledFolder(std::string* name) override {
        if (FAILED(script_->unfiledResult)) {
            return script_->unfiledResult;
        }
        *name = script_->unfiledFolder;
        return S_OK;
    }
    // With the default script, "  a*b*c" loses its leading spaces, then only the first "*", and
    // comes out as "ab*c". The cut to 16 comes last, so dropped characters do not count towards
    // the limit.
    HRESULT ensureValidFolderName(std::string_view name, std::string* valid) override {
        if (FAILED(script_->validNameResult)) {
            return script_->validNameResult;
        }
        std::string text(name);
        // A name of nothing but spaces has no first other character; the whole text is erased and
        // the result is empty.
        text.erase(0, text.find_first_not_of(' ') == std::string::npos
                          ? text.size()
                          : text.find_first_not_of(' '));
        // With refusedCharacters empty, find_first_of finds nothing and the name keeps all its
        // characters.
        if (const auto refused = text.find_first_of(script_->refusedCharacters);
            refused != std::string::npos) {
            text.erase(refused, 1);
        }
        *valid = text.substr(0, 16);
        return S_OK;
    }
    // The entry to the object path: a failure at kManager keeps the caller from reaching the
    // device and the settings.
    HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) override {
        if (FAILED(script_->results[kManager])) {
            return script_->results[kManager];
        }
        if (!script_->nullObjects) {
            *manager = std::make_shared<FakeManager>(script_);
        }
        return script_->results[kManager];
    }

private:
    std::shared_ptr<FakeScript> script_;
};

}  // namespace glyphon::testing
