#pragma once

// The binary interface between the notebook program and its label-type
// plug-ins. A plug-in is a shared object in the installation's plug-in folder
// that exports the five C entry points at the end of this file and hands out
// the counted objects below. Both sides are compiled with the virtual
// operations in exactly this order; the reserved slots keep their places.
//
// Objects are made and freed by the plug-in: counted ones through Release(),
// actions and callbacks through their virtual destructor, which also lives in
// the plug-in. Ink-library values travel as Lumora::Handle.

#include <string>
#include <utility>
#include <vector>

#include "lumcore/attributes/OrderedScribbleAttributeList.h"
#include "lumcore/base/Handle.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/model/Attribute.h"

class QImage;

#define QV_LABEL_API __attribute__((visibility("default")))

// Colours are Windows colour values: red in the low byte, then green, blue.
namespace qvlabel {
constexpr unsigned long rgb(unsigned red, unsigned green, unsigned blue) {
    return red | (green << 8) | (blue << 16);
}

// What a list column shows (CQVLabelField::GetKind).
enum ColumnKind : char {
    textColumn = 0,
    textColumn2 = 1,
    dateColumn = 2,
    locationColumn = 3,
    checkColumn = 5,
    inkColumn = 6,
    priorityColumn = 7,
    annotatedInkColumn = 8,
};

// The interface name under which labels offer their list records.
constexpr const char* recordInterface = "CQVLabelRecordInterface";
}  // namespace qvlabel

// The root of the counted interfaces. Counts start at 1 and are plain
// integers: every call comes from the host's user-interface thread.
class CQVLabelBase {
public:
    virtual int GetInterfaceVersion() = 0;
    virtual int AddRef() = 0;
    // At 0 the object deletes itself.
    virtual int Release() = 0;
    virtual ~CQVLabelBase() = default;
};

class CQVLInterface : public CQVLabelBase {
public:
    // Names compare without regard to case.
    virtual int GetInterfaceCount(const char* name) = 0;
    // A new object (count 1) for the index-th interface of that name, or null.
    virtual CQVLInterface* GetInterface(const char* name, int index) = 0;
};

// An edit's outcome: the changed or new attribute (or null) and whether the
// scribble's label changed.
using CQVLabelEditResult = std::pair<Lumora::Handle<Lumora::Attribute>, int>;
// An action's outcome: whether it changed the entry, and its new attribute.
using CQVLabelActionResult = std::pair<int, Lumora::Handle<Lumora::Attribute>>;

class CQVLabelProxy : public CQVLInterface {
public:
    // The ink library's class key of the type; stable for the type.
    virtual const char* GetAttributeClassName() = 0;
    // Null for a type not offered to the user.
    virtual const char* GetName() = 0;
    // Null when the device has no such label.
    virtual const char* GetDeviceName() = 0;
    virtual const char* GetMenuText() = 0;
    virtual int GetAttributeVersion() = 0;
    // Paints the type's icon into `bitmap` on `background`.
    virtual bool DrawIcon(QImage* bitmap, unsigned long background) = 0;
    virtual int Reserved13() { return 0; }
    // A null attribute asks for a new label.
    virtual CQVLabelEditResult EditAttribute(const Lumora::Handle<Lumora::Attribute>& attribute,
                                             const std::vector<std::string>* choices) = 0;
    virtual int HasRecognisableText() = 0;
    virtual unsigned long GetDefaultInkColor() = 0;
    virtual int GetDefaultInkWidth() = 0;
    // One column's text, by a letter code; valid until the next call.
    virtual const char* GetFieldText(Lumora::Handle<Lumora::Attribute> attribute, char code) = 0;
    virtual int Reserved19() { return 0; }
    virtual int Reserved20(int, int) { return 0; }
    virtual int Reserved21(int) { return 0; }
    virtual int Reserved22(int) { return 0; }
    virtual int Reserved23(int) { return 0; }
    virtual int Reserved24(int) { return 0; }
    virtual int Reserved25(int) { return 0; }
    // A label being read: its stored version, its ink (point counts per
    // stroke, then x, y pairs of every point), its text and the plug-in's own
    // stored bytes.
    virtual void SetInkData(int version, int strokeCount, const int* pointCounts, const int* points,
                            const char* text, int dataLength, const char* data) = 0;
    virtual int Reserved27() { return 0; }
    // The plug-in's own bytes to store with a label.
    virtual int GetDataLength() = 0;
    virtual const char* GetData() = 0;
    virtual int Reserved30() { return 0; }
    virtual int Reserved31() { return 0; }
    virtual int Reserved32() { return 0; }
    virtual int Reserved33(int) { return 0; }
    virtual void SetAttribute(const Lumora::Handle<Lumora::TakesHandle>& object) = 0;
};

class CQVLabel : public CQVLabelProxy {};

class CQVLabelCallback;
class CQVLabelField;
class CQVLabelFilter;
class CQVLabelAction;

// One list of labelled entries: its columns, filters and actions.
class CQVLabelRecord : public CQVLInterface {
public:
    virtual const char* GetTitle() = 0;
    virtual int GetRowHeight() = 0;
    virtual int GetFieldCount() = 0;
    virtual CQVLabelField* GetField(int index) = 0;  // new, count 1
    virtual int GetFilterCount() = 0;
    virtual CQVLabelFilter* GetFilter(int index) = 0;  // new, count 1
    virtual int GetActionCount() = 0;
    virtual CQVLabelAction* GetAction(int index) = 0;  // new; the caller deletes it
    // The column first sorted by (-1: none) and a second value.
    virtual std::pair<int, int> GetDefaultSort() = 0;
    virtual int GetRecordOption() = 0;
};

class CQVLabelField : public CQVLInterface {
public:
    virtual const char* GetCaption() = 0;
    virtual int GetAlignment() = 0;  // 0 left, 2 centred
    virtual int GetWidth() = 0;
    virtual char GetKind() = 0;
    virtual char GetFlags() = 0;
    // Not owned by the field: the column handler that takes it deletes it.
    virtual CQVLabelCallback* GetCallback() = 0;
    virtual Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> GetComparator() = 0;
};

class CQVLabelFilter : public CQVLInterface {
public:
    virtual const char* GetCaption() = 0;
    virtual Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> GetFilter() = 0;
};

// Not counted: deleted by whoever took it.
class CQVLabelAction {
public:
    virtual ~CQVLabelAction() = default;
    virtual const char* GetCaption() = 0;
    virtual const char* GetDescription() = 0;
    virtual CQVLabelActionResult Perform(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) = 0;
};

// Reads and changes one column's value. Not counted.
class CQVLabelCallback {
public:
    virtual ~CQVLabelCallback() = default;
    // 0 for an entry of a foreign kind.
    virtual int GetValue(Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry) = 0;
    // A changed copy of the entry's attribute, or an empty handle when the
    // value is already the same or the entry is foreign.
    virtual Lumora::Handle<Lumora::Attribute> SetValue(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry, int value) = 0;
};

// The kinds by which the host picks its column handler.
class CQVLabelCheckCallback : public CQVLabelCallback {};
class CQVLabelDateCallback : public CQVLabelCallback {};
class CQVLabelPriorityCallback : public CQVLabelCallback {};

// The entry points, looked up by these names.
using GetLabelCountFunction = int();
using GetLabelFunction = CQVLabel*(unsigned index);
using GetLabelOfTypeFunction = CQVLabel*(const char* attributeClassName);
using CreateLumoraAttributeFunction =
    Lumora::Handle<Lumora::AggregatableAttribute>(const char* attributeClassName, const char* text);
using CreateLumoraAttributeFromEntryFunction = Lumora::Handle<Lumora::AggregatableAttribute>(
    const char* attributeClassName,
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry);

#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
QV_LABEL_API int GetLabelCount();
// A new label (count 1) for the index, or null past the end.
QV_LABEL_API CQVLabel* GetLabel(unsigned index);
// A new label for the class key (compared without regard to case), or null.
QV_LABEL_API CQVLabel* GetLabelOfType(const char* attributeClassName);
// A new attribute of the class with the text where it holds one, or empty.
QV_LABEL_API Lumora::Handle<Lumora::AggregatableAttribute> CreateLumoraAttribute(
    const char* attributeClassName, const char* text);
// An attribute of the class rebuilt from an index entry, or empty.
QV_LABEL_API Lumora::Handle<Lumora::AggregatableAttribute> CreateLumoraAttributeFromEntry(
    const char* attributeClassName,
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry);
}
#ifdef __clang__
#pragma clang diagnostic pop
#endif
