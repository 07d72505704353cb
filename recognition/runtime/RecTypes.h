#pragma once

// Records and status codes shared by every recognition library (the runtime,
// the recognizer, the controller, the clustering component and the pen
// recognizer interface). Records that cross a library boundary are plain C
// structs; their size words hold sizeof, and handles are pointer-sized.

#include <cstdint>

#define REC_API extern "C" __attribute__((visibility("default")))

// Status codes of every plain-function interface of the recognition libraries.
enum RecStatus : int32_t {
    REC_SUCCESS = 0,
    REC_NOT_BOUND = 1,              // the routed entry is not bound
    REC_FILE_ERROR = 2,             // a file is missing or cannot be opened, written or read
    REC_NO_INSTANCE = 6,            // a null handle (or component handle 0 at termination)
    REC_OUT_OF_MEMORY = 8,          // no memory, no heap, or the caller's buffer is too small
    REC_INVALID_ARGUMENT = 87,      // null pointer, wrong size field, unknown component ...
    REC_NO_RECORD = 400,            // the object lacks the record the call needs
    REC_HAS_DEPENDENTS = 401,       // the object still has dependent objects
    REC_NOT_OPEN = 402,             // nothing is open to close, revert or save
    REC_IN_USE = 403,               // still in use, or the count of open handles is at its limit
    REC_NOT_SUPPORTED = 406,        // a request this implementation does not serve
    REC_WRONG_STATE = 407,          // data in progress, nothing to complete, or no answer
    REC_IMAGE_SIZE_MISMATCH = 1010  // a model image file's size does not fit its record size
};

struct ComponentEntry;

// Every entry of a component is called as entry(handle, request, table).
typedef int32_t (*ComponentFunction)(void* handle, void* request, ComponentEntry* table);

// One slot of a component table. Slot k carries k; slot 0 names the component
// and, once bound, holds the loaded module in `function`.
struct ComponentEntry {
    uint16_t slot;
    const char* name;
    void* function;
};

// The argument block of the initialise, open and new entries.
struct RequestBlock {
    uint32_t size;  // sizeof(RequestBlock)
    void* input;    // the SetupInfo, or for new the caller's attribute list
    void* output;   // the handle the called entry returns
};

// One configured component.
struct ComponentSpec {
    uint32_t size;            // sizeof(ComponentSpec)
    const char* name;         // "search", "cluster", "controller", "wordlist" ...
    const char* module;       // the library file to load
    const char* dataDirSpec;  // up to three fields separated by ';'
    uint32_t reserved;        // zero
    uint32_t compAttrCount;   // "CompAttr" items (name=value texts)
    char** compAttrs;
    uint32_t dataAttrCount;  // "DataAttr" items
    char** dataAttrs;
};

// The recognizer attributes: general name=value items and the components.
struct SetupInfo {
    uint32_t size;  // sizeof(SetupInfo)
    uint32_t attribCount;
    char** attribs;
    uint32_t componentCount;
    ComponentSpec** components;
};

// One stroke as the front end hands it to the controller and the controller to
// the recognizer and the clustering component: fourteen words, then the points
// it points to (pairs of x and y).
struct StrokeDatum {
    uint32_t size;          // sizeof(StrokeDatum)
    uint32_t strokeNumber;  // running number within the context
    int32_t resolution;     // coordinate units per inch
    int32_t secondParam;
    int32_t time;
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t pointCount;
    int32_t* points;  // pointCount x, y pairs
    uint32_t reserved3;
};
