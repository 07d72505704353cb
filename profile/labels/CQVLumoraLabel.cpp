/*
 * Implements the label types a host sees: their names, icons, field texts, edit dialogs and list
 * records. A shared base loads the strings and draws the icon, a middle layer finds types and
 * hands out records, and each concrete type supplies its class name and editing. Virtual hooks
 * such as makeAttribute, makeRecord and recordTitle let the phone message type reuse the to-do
 * code unchanged. Editing works on a deep copy or a new attribute, so the attribute passed in is
 * left as it was.
 */
#include "profile/labels/CQVLumoraLabel.h"

#include <QColor>
#include <QPainter>
#include <cstdio>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "platform/resources/MessageFormat.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/labels/CEditKeywordDlg.h"
#include "profile/labels/CEditLabelDlg.h"
#include "profile/labels/CQVLabelsApp.h"
#include "profile/labels/CQVMyLabelRecord.h"

using Lumora::Attribute;
using Lumora::Handle;
using Lumora::KeywordAttribute;
using Lumora::LabelAttribute;
using Lumora::ToDoAttribute;

namespace {

// String ids of the names (also the icon ids) and device names.
constexpr unsigned textNoteName = 14;
// These numbers must match the ids in the resource library. The text note has no device string, so
// its constructor passes 0.
constexpr unsigned keywordName = 8;
constexpr unsigned keywordDevice = 9;
constexpr unsigned toDoName = 10;
constexpr unsigned toDoDevice = 11;
constexpr unsigned phoneName = 12;
constexpr unsigned phoneDevice = 13;
constexpr unsigned editTitleFormat = 16;

bool isClass(const Handle<Attribute>& attribute, const char* className) {
    return attribute && std::string_view(attribute->getAttributeName()) == className;
}

// Red sits in the lowest byte, then green, then blue: 0xFF8040 gives red 64, green 128 and blue
// 255.
QColor fromColorRef(unsigned long color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

}  // namespace

// A string that cannot be loaded becomes empty text, so construction still succeeds. Only the
// first "&" is dropped for the display name, so "A && B" becomes "A & B"; the menu text keeps its
// markers.
CQVLumoraLabel::CQVLumoraLabel(unsigned nameId, unsigned deviceId) : nameId_(nameId) {
    menuText_ = theApp().LoadString(nameId).value_or(std::string());
    if (deviceId != 0) {
        deviceName_ = theApp().LoadString(deviceId).value_or(std::string());
    }
    name_ = menuText_;
    if (const auto amp = name_.find('&'); amp != std::string::npos) {
        name_.erase(amp, 1);
    }
}

// The returned pointer refers to the label's own buffer. It goes stale at the next call or when
// the label is destroyed, so a caller that needs two field texts must copy the first.
const char* CQVLumoraLabel::keepFieldText(std::string text) {
    fieldText_ = std::move(text);
    return fieldText_.c_str();
}

// Picks the 32 pixel icon as soon as either side exceeds 16, then scales it to the whole bitmap: a
// 24 by 24 bitmap gets the 32 pixel icon shrunk to 24. At 16 or below, the small icon is drawn
// unscaled from the top left corner. A null bitmap or a missing icon returns false before anything
// is drawn.
bool CQVLumoraLabel::DrawIcon(QImage* bitmap, unsigned long background) {
    if (bitmap == nullptr || bitmap->isNull()) {
        return false;
    }
    const bool large = bitmap->width() > 16 || bitmap->height() > 16;
    const int size = large ? 32 : 16;
    const QImage icon = theApp().LoadIcon(nameId_, size);
    if (icon.isNull()) {
        return false;
    }
    // The icon is first composed over an opaque background, so its transparent parts show the
    // given colour and not the bitmap's earlier content. The inner scope ends the first painter
    // before its image is used as a source.
    QImage work(size, size, QImage::Format_ARGB32_Premultiplied);
    work.fill(fromColorRef(background));
    {
        QPainter painter(&work);
        painter.drawImage(QRect(0, 0, size, size), icon);
    }
    QPainter painter(bitmap);
    if (large) {
        painter.drawImage(QRect(0, 0, bitmap->width(), bitmap->height()), work);
    } else {
        painter.drawImage(QPoint(0, 0), work);
    }
    return true;
}

// The caller receives the new label and gives it up with Release. Every index below typeCount must
// have a case here, because createOfType uses the result without a null test.
CQVLabel* CQVMyLabel::create(unsigned index) {
    switch (index) {
        case 0:
            return new CQVTextLabel();
        case 1:
            return new CQVKeywordLabel();
        case 2:
            return new CQVToDoLabel();
        case 3:
            return new CQVPhoneMsgLabel();
        default:
            return nullptr;
    }
}

// Builds each type in turn just to ask for its class name, and releases those that do not match.
// The name must not be null.
CQVLabel* CQVMyLabel::createOfType(const char* attributeClassName) {
    for (unsigned index = 0; index < typeCount; ++index) {
        CQVLabel* label = create(index);
        if (strcasecmp(label->GetAttributeClassName(), attributeClassName) == 0) {
            return label;
        }
        label->Release();
    }
    return nullptr;
}

int CQVMyLabel::GetInterfaceCount(const char* name) {
    return isRecordInterface(name) ? recordCount() : 0;
}

// Uses the same recordCount as GetInterfaceCount, so makeRecord only sees an index its type
// offers. The keyword type has two records: 0 and 1 succeed, 2 gives null.
CQVLInterface* CQVMyLabel::GetInterface(const char* name, int index) {
    if (!isRecordInterface(name) || index < 0 || index >= recordCount()) {
        return nullptr;
    }
    return makeRecord(index);
}

CQVLInterface* CQVMyLabel::makeRecord(int) const {
    return new CQVMyLabelRecord(CQVMyLabelRecord::plainLayout());
}

CQVTextLabel::CQVTextLabel() : CQVMyLabel(textNoteName, 0) {}

const char* CQVTextLabel::GetAttributeClassName() {
    return Lumora::TextNoteAttribute::className;
}

CQVKeywordLabel::CQVKeywordLabel() : CQVMyLabel(keywordName, keywordDevice) {}

const char* CQVKeywordLabel::GetAttributeClassName() {
    return KeywordAttribute::className;
}

CQVLInterface* CQVKeywordLabel::makeRecord(int index) const {
    return new CQVMyLabelRecord(CQVMyLabelRecord::keywordLayout(index));
}

// Answers "1" or "0" for code V in either case. Another code, or an attribute that is not a
// keyword, gives an empty string and not null.
const char* CQVKeywordLabel::GetFieldText(Handle<Attribute> attribute, char code) {
    const Handle<KeywordAttribute> keyword(attribute);
    if (!keyword || (code != 'V' && code != 'v')) {
        return "";
    }
    return flag(keyword->isVerified());
}

// Returns the edited attribute with 1 when there is something to store. Cancelling returns an
// empty handle, with 1 if the keyword was newly made and 0 if one was given. Accepting a given
// keyword without changes returns an empty handle with 0.
CQVLabelEditResult CQVKeywordLabel::EditAttribute(const Handle<Attribute>& attribute,
                                                  const std::vector<std::string>* choices) {
    Handle<KeywordAttribute> keyword;
    bool made = false;
    if (const Handle<KeywordAttribute> given(attribute); given) {
        keyword = Handle<KeywordAttribute>(given->deepclone());
    } else {
        keyword = Lumora::makeHandle<KeywordAttribute>(std::string(), true);
        made = true;
    }
    CEditKeywordDlg dialog(choices);
    dialog.setText(keyword->getText());
    dialog.setVerified(keyword->isVerified());
    if (dialog.doModal() != zoq::platform::ui::IDOK) {
        return {Handle<Attribute>(), made ? 1 : 0};
    }
    bool changed = false;
    if (dialog.text() != keyword->getText()) {
        keyword->setText(dialog.text());
        changed = true;
    }
    if (dialog.verified() != keyword->isVerified()) {
        keyword->setVerified(dialog.verified());
        changed = true;
    }
    // A newly made keyword is returned even when the user changed nothing, since there is no
    // earlier attribute to fall back on.
    if (!changed && !made) {
        return {Handle<Attribute>(), 0};
    }
    return {keyword, 1};
}

CQVToDoLabel::CQVToDoLabel() : CQVMyLabel(toDoName, toDoDevice) {}

const char* CQVToDoLabel::GetAttributeClassName() {
    return ToDoAttribute::className;
}

Handle<Attribute> CQVToDoLabel::CreateAttribute() {
    return makeAttribute();
}

Handle<ToDoAttribute> CQVToDoLabel::makeAttribute() {
    return Lumora::makeHandle<ToDoAttribute>(std::string(), 0);
}

CQVLInterface* CQVToDoLabel::makeRecord(int) const {
    return new CQVMyLabelRecord(CQVMyLabelRecord::toDoLayout(recordTitle()));
}

// The class test goes through the virtual class name, so the phone message type inherits this
// method and accepts only its own attributes. The numbers use the shared text buffer, while the
// done flag is a literal.
const char* CQVToDoLabel::GetFieldText(Handle<Attribute> attribute, char code) {
    if (!isClass(attribute, GetAttributeClassName())) {
        return "";
    }
    const Handle<ToDoAttribute> toDo(attribute);
    switch (code) {
        case 'D':
        case 'd':
            return keepFieldText(std::to_string(toDo->getDate()));
        case 'R':
        case 'r':
            return keepFieldText(std::to_string(static_cast<int>(toDo->getPriority())));
        case 'S':
        case 's':
            return flag(toDo->isDone());
        default:
            return "";
    }
}

// Follows the keyword version's result rules. An attribute of another class is converted: a new
// one is made, and only the text is carried over if the source is some kind of label.
CQVLabelEditResult CQVToDoLabel::EditAttribute(const Handle<Attribute>& attribute,
                                               const std::vector<std::string>*) {
    Handle<ToDoAttribute> toDo;
    bool made = false;
    if (isClass(attribute, GetAttributeClassName())) {
        toDo = Handle<ToDoAttribute>(attribute->deepclone());
    } else {
        toDo = makeAttribute();
        made = true;
        if (const Handle<LabelAttribute> label(attribute); label) {
            toDo->setText(label->getText());
        }
    }
    // If the title format cannot be loaded, "%s" leaves the display name alone as the title.
    const std::string title = zoq::platform::formatMessage(
        theApp().LoadString(editTitleFormat).value_or("%s"), {displayName()});
    CEditLabelDlg dialog(title, toDo->getText(), toDo->getPriority(), toDo->isDone(),
                         toDo->getDate());
    if (dialog.doModal() != zoq::platform::ui::IDOK) {
        return {Handle<Attribute>(), made ? 1 : 0};
    }
    bool changed = false;
    if (dialog.text() != toDo->getText()) {
        toDo->setText(dialog.text());
        changed = true;
    }
    if (dialog.priority() != toDo->getPriority()) {
        toDo->setPriority(static_cast<char>(dialog.priority()));
        changed = true;
    }
    if (dialog.isDone() != toDo->isDone()) {
        toDo->setDone(dialog.isDone());
        changed = true;
    }
    if (dialog.dueDate() != toDo->getDate()) {
        toDo->setDate(dialog.dueDate());
        changed = true;
    }
    if (!changed && !made) {
        return {Handle<Attribute>(), 0};
    }
    return {toDo, 1};
}

CQVPhoneMsgLabel::CQVPhoneMsgLabel() : CQVToDoLabel(phoneName, phoneDevice) {}

const char* CQVPhoneMsgLabel::GetAttributeClassName() {
    return Lumora::PhoneMsgAttribute::className;
}

// The inherited CreateAttribute and EditAttribute call this hook, which is how they come to
// produce phone messages.
Handle<ToDoAttribute> CQVPhoneMsgLabel::makeAttribute() {
    return Lumora::makeHandle<Lumora::PhoneMsgAttribute>(std::string(), 0);
}
