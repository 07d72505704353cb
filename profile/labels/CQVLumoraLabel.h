#pragma once

#include <string>

#include "profile/labels/CQVCounted.h"

namespace Lumora {
class ToDoAttribute;
}

// The label types of the plug-in. Each type is a label over one of the ink
// library's attribute classes; its name string id is also its icon id.
class CQVLumoraLabel : public CQVCounted<CQVLabel> {
public:
    const char* GetName() override { return name_.c_str(); }
    const char* GetDeviceName() override { return deviceName_.c_str(); }
    const char* GetMenuText() override { return menuText_.c_str(); }
    int GetAttributeVersion() override { return 1; }
    bool DrawIcon(QImage* bitmap, unsigned long background) override;
    int HasRecognisableText() override { return 0; }
    int GetDefaultInkWidth() override { return 1; }
    void SetInkData(int, int, const int*, const int*, const char*, int, const char*) override {}
    int GetDataLength() override { return 0; }
    const char* GetData() override { return nullptr; }
    void SetAttribute(const Lumora::Handle<Lumora::TakesHandle>& object) override {
        object_ = object;
    }

protected:
    // Loads the menu text (string `nameId`) and the device name (string
    // `deviceId`, none when 0).
    CQVLumoraLabel(unsigned nameId, unsigned deviceId);

    unsigned nameId() const { return nameId_; }
    // The display name: the menu text without its first "&".
    const std::string& displayName() const { return name_; }
    // Keeps a field text until the next call.
    const char* keepFieldText(std::string text);

private:
    Lumora::Handle<Lumora::TakesHandle> object_;
    std::string name_;
    std::string deviceName_;
    std::string menuText_;
    std::string fieldText_;
    unsigned nameId_;
};

// The base of the plug-in's four types: it supplies their list records.
class CQVMyLabel : public CQVLumoraLabel {
public:
    static constexpr int typeCount = 4;

    // A new label of the index-th type (text note, keyword, to-do, phone
    // message), or null past the end.
    static CQVLabel* create(unsigned index);
    // A new label of the type with this class key (any case), or null.
    static CQVLabel* createOfType(const char* attributeClassName);

    int GetInterfaceCount(const char* name) override;
    CQVLInterface* GetInterface(const char* name, int index) override;

protected:
    using CQVLumoraLabel::CQVLumoraLabel;
    // The record of `index` this type offers; the base offers one plain record.
    virtual int recordCount() const { return 1; }
    virtual CQVLInterface* makeRecord(int index) const;
};

class CQVTextLabel : public CQVMyLabel {
public:
    CQVTextLabel();
    const char* GetAttributeClassName() override;
    const char* GetName() override { return nullptr; }
    const char* GetDeviceName() override { return nullptr; }
    CQVLabelEditResult EditAttribute(const Lumora::Handle<Lumora::Attribute>&,
                                     const std::vector<std::string>*) override {
        return {};
    }
    unsigned long GetDefaultInkColor() override { return qvlabel::rgb(0, 0, 255); }
    const char* GetFieldText(Lumora::Handle<Lumora::Attribute>, char) override { return ""; }

protected:
    int recordCount() const override { return 0; }
};

class CQVKeywordLabel : public CQVMyLabel {
public:
    CQVKeywordLabel();
    const char* GetAttributeClassName() override;
    CQVLabelEditResult EditAttribute(const Lumora::Handle<Lumora::Attribute>& attribute,
                                     const std::vector<std::string>* choices) override;
    int HasRecognisableText() override { return 1; }
    unsigned long GetDefaultInkColor() override { return qvlabel::rgb(0, 0, 255); }
    const char* GetFieldText(Lumora::Handle<Lumora::Attribute> attribute, char code) override;

protected:
    int recordCount() const override { return 2; }
    CQVLInterface* makeRecord(int index) const override;
};

class CQVToDoLabel : public CQVMyLabel {
public:
    CQVToDoLabel();
    const char* GetAttributeClassName() override;
    CQVLabelEditResult EditAttribute(const Lumora::Handle<Lumora::Attribute>& attribute,
                                     const std::vector<std::string>* choices) override;
    unsigned long GetDefaultInkColor() override { return qvlabel::rgb(255, 0, 0); }
    const char* GetFieldText(Lumora::Handle<Lumora::Attribute> attribute, char code) override;
    // A new, empty attribute of the type dated 0.
    Lumora::Handle<Lumora::Attribute> CreateAttribute();

protected:
    CQVToDoLabel(unsigned nameId, unsigned deviceId) : CQVMyLabel(nameId, deviceId) {}
    CQVLInterface* makeRecord(int index) const override;
    virtual unsigned recordTitle() const { return 28; }
    virtual Lumora::Handle<Lumora::ToDoAttribute> makeAttribute();
};

class CQVPhoneMsgLabel : public CQVToDoLabel {
public:
    CQVPhoneMsgLabel();
    const char* GetAttributeClassName() override;
    unsigned long GetDefaultInkColor() override { return qvlabel::rgb(0, 255, 0); }

protected:
    unsigned recordTitle() const override { return 29; }
    Lumora::Handle<Lumora::ToDoAttribute> makeAttribute() override;
};
