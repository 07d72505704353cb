#pragma once

#include "lumcore/base/HandleVector.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/forms/Field.h"

namespace Lumora {

class BoundingBoxRegion;
class IOListener;
class Page;
class PageSet;
class Scribble;

// A form: its fields in form order, laid over pages of a page set.
class FormInterface : public HandleVector<Field> {
public:
    explicit FormInterface(IOListener* listener = nullptr) : listener_(listener) {}
    FormInterface(const HandleVector<Field>& fields, IOListener* listener)
        : HandleVector<Field>(fields), listener_(listener) {}
    FormInterface(const FormInterface&) = default;
    FormInterface& operator=(const FormInterface&) = default;
    virtual ~FormInterface();

    // Fills the fields from the pages starting at `firstPage`; returns the
    // number of fields + 1.
    virtual int recognize(const PageSet& pages, int firstPage, bool recompute,
                          bool reportProgress) = 0;

protected:
    IOListener* listener_;
};

// Fills its fields from the ink in their boxes.
class FormBase : public FormInterface {
public:
    using FormInterface::FormInterface;
    FormBase(const FormBase&) = default;
    FormBase& operator=(const FormBase&) = default;
    ~FormBase() override;

    int recognize(const PageSet& pages, int firstPage, bool recompute,
                  bool reportProgress) override;
    // The boxes of the fields nearest to `box` on each side: lower y, higher
    // y, lower x, higher x.
    virtual InkArray<BoundingBox> getAdjacentBoxes(const BoundingBox& box) const;
    // When some of the ink crosses the box border, lets the region choose its
    // ink anew, keeping clear of the neighbouring fields; true when it did.
    virtual bool recompute(const BoundingBox& box, InkArray<Scribble>& scribbles,
                           BoundingBoxRegion& region);

    void setValueInContext(Handle<Field>& field, const Page& page, bool recompute);
};

}  // namespace Lumora
