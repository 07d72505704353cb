#pragma once

#include <memory>
#include <string>

#include "device/glyphon/GlyphonClient.h"

// A scripted stand-in for the device automation server in tests. Each step of
// the object path answers `results[step]`; a failing step hands out nothing.
// `calls` counts what reached the fake.
namespace glyphon::testing {

enum Step { kManager, kDevice, kUpload, kState, kFolderMenu, kSettings, kSaveSettings, kStepCount };

struct FakeScript {
    HRESULT results[kStepCount] = {S_OK, S_OK, S_OK, S_OK, S_OK, S_OK, S_OK};
    // Answer S_OK yet hand out no object, as a broken server might.
    bool nullObjects = false;
    int uploads = 0;
    int settingsSaved = 0;
    std::string unfiledFolder = "Unfiled";
};

class FakeDevice : public IDuvAdedoz {
public:
    explicit FakeDevice(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    HRESULT incrUpload() override {
        ++script_->uploads;
        return script_->results[kUpload];
    }
    HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>*) override {
        return script_->results[kState];
    }
    HRESULT setDeviceMenu(IDuvAdedozMenu*, const Variant&) override { return E_NOTIMPL; }

private:
    std::shared_ptr<FakeScript> script_;
};

class FakeSettings : public IDuvAdedozSettings {
public:
    explicit FakeSettings(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}
    HRESULT saveUsersCurrentSettingsFromDeviceToFile() override {
        ++script_->settingsSaved;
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
        *name = script_->unfiledFolder;
        return S_OK;
    }
    HRESULT ensureValidFolderName(std::string_view name, std::string* valid) override {
        *valid = std::string(name);
        return S_OK;
    }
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
