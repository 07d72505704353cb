/*
 * Stands in for Glyphon's object model with plain vectors and maps, so that a test can set up ink
 * types and see what was done to them. Calls go down the same path as with the real objects: the
 * application hands out the collection, the collection an ink type by index, and the ink type its
 * applications by index. Indexes start at 1 and 0 means none. The members are public, so a test
 * fills them before the code under test runs and reads them afterwards. Methods that this path
 * does not need answer E_NOTIMPL.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/glyphon/GlyphonClient.h"

// An ink type held in memory: its applications, its default and its
// description, with a log of what was saved.
namespace quenby::testing {

using namespace glyphon;

// The ink type holds these by shared pointer, so a change made through an IAppInfo handed to a
// caller shows at once in the ink type's own list.
class FakeAppInfo : public IAppInfo {
public:
    FakeAppInfo(std::string name, std::string commandLine)
        : name_(std::move(name)), commandLine_(std::move(commandLine)) {}
    HRESULT get_Name(Bstr* name) override {
        *name = Bstr(name_);
        return S_OK;
    }
    HRESULT get_CommandLine(Bstr* commandLine) override {
        *commandLine = Bstr(commandLine_);
        return S_OK;
    }
    // Takes effect immediately; the ink type's SaveAppInfo stores nothing and merely counts the
    // call.
    HRESULT put_CommandLine(const Bstr& commandLine) override {
        commandLine_ = commandLine.str();
        return S_OK;
    }
    std::string name_;
    std::string commandLine_;
};

class FakeInkType : public IInkType {
public:
    // defaultIndex counts from 1, so with two applications 2 names the last one, and 0 leaves the
    // type without a default. It is stored as given and must not exceed the number of
    // applications.
    explicit FakeInkType(const std::vector<std::pair<std::string, std::string>>& apps,
                         int defaultIndex = 0, std::string description = "Notes")
        : description_(std::move(description)) {
        for (auto& [name, commandLine] : apps) {
            apps_.push_back(std::make_shared<FakeAppInfo>(name, commandLine));
        }
        default_ = defaultIndex;
    }
    HRESULT get_Count(std::int32_t* count) override {
        *count = static_cast<std::int32_t>(apps_.size());
        return S_OK;
    }
    // A variant that does not convert to a number becomes 0 and fails like any other index out of
    // range. With three applications, 3 yields apps_[2], while 0 and 4 give E_INVALIDARG and leave
    // the output untouched.
    HRESULT get_Item(const Variant& index, std::shared_ptr<IAppInfo>* app) override {
        const int i = index.toI4().value_or(0);
        if (i < 1 || i > static_cast<int>(apps_.size())) {
            return E_INVALIDARG;
        }
        *app = apps_[static_cast<std::size_t>(i - 1)];
        return S_OK;
    }
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>*) override { return E_NOTIMPL; }
    // The new entry starts with an empty command line. The caller receives the object the list
    // holds, so it completes the entry through put_CommandLine afterwards. A name that is already
    // present is accepted, which leaves the check for duplicates to the caller.
    HRESULT AddAppInfo(const Bstr& name, std::shared_ptr<IAppInfo>* app) override {
        apps_.push_back(std::make_shared<FakeAppInfo>(name.str(), ""));
        *app = apps_.back();
        return S_OK;
    }
    HRESULT RemoveAppInfo(IAppInfo*) override { return E_NOTIMPL; }
    // An attribute the test did not put into attributes_ fails, which is how a test plays a value
    // that cannot be read.
    HRESULT get_Attribute(const Bstr& name, Variant* value) override {
        const auto found = attributes_.find(name.str());
        if (found == attributes_.end()) {
            return E_NOTIMPL;
        }
        *value = found->second;
        return S_OK;
    }
    HRESULT put_Attribute(const Bstr&, const Variant&) override { return E_NOTIMPL; }
    HRESULT get_Name(Bstr* name) override {
        *name = Bstr(name_);
        return S_OK;
    }
    HRESULT get_Description(Bstr* description) override {
        *description = Bstr(description_);
        return S_OK;
    }
    HRESULT put_Description(const Bstr&) override { return E_NOTIMPL; }
    // S_FALSE is a success code, so a caller that tests only for failure must also look at the
    // pointer, which is empty when there is no default.
    HRESULT GetDefaultApplication(std::shared_ptr<IAppInfo>* app) override {
        if (default_ < 1) {
            app->reset();
            return S_FALSE;
        }
        *app = apps_[static_cast<std::size_t>(default_ - 1)];
        return S_OK;
    }
    // Stores the number without a range check; a variant that is not a number becomes 0 and so
    // clears the default.
    HRESULT SetDefaultApplication(const Variant& index) override {
        default_ = index.toI4().value_or(0);
        return S_OK;
    }
    HRESULT get_Protected(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Protected(std::int32_t) override { return E_NOTIMPL; }
    HRESULT SaveAppInfo(IAppInfo*) override {
        ++saved_;
        return S_OK;
    }

    std::vector<std::shared_ptr<FakeAppInfo>> apps_;
    int default_ = 0;
    // Number of SaveAppInfo calls, whichever application was passed.
    int saved_ = 0;
    std::string description_;
    std::string name_ = "Notes";
    std::map<std::string, Variant> attributes_;
};

// Glyphon's Application with a list of ink types and nothing else.
class FakeInkTypes : public IInkTypes {
public:
    HRESULT get_Count(std::int32_t* count) override {
        *count = static_cast<std::int32_t>(types_.size());
        return S_OK;
    }
    HRESULT get_Item(const Variant& index, std::shared_ptr<IInkType>* type) override {
        const int i = index.toI4().value_or(0);
        if (i < 1 || i > static_cast<int>(types_.size())) {
            return E_INVALIDARG;
        }
        *type = types_[static_cast<std::size_t>(i - 1)];
        return S_OK;
    }
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>*) override { return E_NOTIMPL; }
    HRESULT AddInkType(const Bstr&, std::shared_ptr<IInkType>*) override { return E_NOTIMPL; }
    HRESULT SaveInkType(IInkType*) override { return E_NOTIMPL; }
    HRESULT RemoveInkType(IInkType*) override { return E_NOTIMPL; }

    // Entries are shared, so an ink type a caller already holds stays alive after it is taken out
    // of this list.
    std::vector<std::shared_ptr<FakeInkType>> types_;
};

class FakeApplication : public IApplication {
public:
    // Keeps the test's own collection and not a copy, so a test can change or inspect the types
    // while a dialog is using them.
    explicit FakeApplication(std::shared_ptr<FakeInkTypes> types) : types_(std::move(types)) {}
    HRESULT GetUnfiledFolder(std::string*) override { return E_NOTIMPL; }
    HRESULT ensureValidFolderName(std::string_view, std::string*) override { return E_NOTIMPL; }
    HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>*) override { return E_NOTIMPL; }
    HRESULT get_InkTypes(std::shared_ptr<IInkTypes>* types) override {
        *types = types_;
        return S_OK;
    }

    std::shared_ptr<FakeInkTypes> types_;
};

}  // namespace quenby::testing
