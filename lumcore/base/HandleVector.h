#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "lumcore/base/ArrayIndex.h"
#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"

namespace Lumora {

template <class T>
class HandleEnumeration;

// A bounds-checked array of handles. Access and insertion throw on a bad
// index; removal at a bad index does nothing.
template <class T>
class HandleVector {
public:
    explicit HandleVector(std::int32_t capacity = 10)
        : capacity_(detail::initialCapacity(capacity)), elements_(makeElements(capacity_)) {}

    HandleVector(const HandleVector& other)
        : size_(other.size_), capacity_(other.capacity_), elements_(makeElements(capacity_)) {
        for (std::int32_t i = 0; i < size_; ++i) {
            elements_[i] = other.elements_[i];
        }
    }

    HandleVector& operator=(const HandleVector& other) {
        if (this != &other) {
            HandleVector copy(other);
            std::swap(size_, copy.size_);
            std::swap(capacity_, copy.capacity_);
            std::swap(elements_, copy.elements_);
        }
        return *this;
    }

    ~HandleVector() = default;

    std::int32_t size() const { return size_; }
    std::int32_t capacity() const { return capacity_; }

    void add(const Handle<T>& element) { insertAt(element, size_); }

    // Inserts before the index; the index may equal size() to append.
    void insertAt(const Handle<T>& element, std::int32_t index) {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): counted, see Handle.h
        detail::checkArrayIndex("HandleVector<>", index, size_);
        Handle<T> kept = element;
        if (size_ == capacity_) {
            setCapacity(detail::grownCapacity(capacity_));
        }
        for (std::int32_t i = size_; i > index; --i) {
            elements_[i] = std::move(elements_[i - 1]);
        }
        elements_[index] = std::move(kept);
        ++size_;
    }

    void removeAt(std::int32_t index) {
        if (index < 0 || index >= size_) {
            return;
        }
        Handle<T> removed = std::move(elements_[index]);
        for (std::int32_t i = index; i + 1 < size_; ++i) {
            elements_[i] = std::move(elements_[i + 1]);
        }
        --size_;
    }

    // Removes the first element that refers to the object; nothing when absent.
    void remove(const T* object) { removeAt(indexOf(object)); }

    // The index of the first element referring to the object, or size().
    std::int32_t indexOf(const T* object) const {
        for (std::int32_t i = 0; i < size_; ++i) {
            if (elements_[i].get() == object) {
                return i;
            }
        }
        return size_;
    }

    Handle<T> at(std::int32_t index) const {
        detail::checkArrayIndex("HandleVector<>", index, size_ - 1);
        return elements_[index];
    }

    void setAt(const Handle<T>& element, std::int32_t index) {
        detail::checkArrayIndex("HandleVector<>", index, size_ - 1);
        elements_[index] = element;
    }

    // Never shrinks below size(); a request for the present capacity is ignored.
    void setCapacity(std::int32_t capacity) {
        if (capacity < size_ || capacity == capacity_) {
            return;
        }
        auto elements = makeElements(capacity);
        for (std::int32_t i = 0; i < size_; ++i) {
            elements[i] = elements_[i];
        }
        elements_ = std::move(elements);
        capacity_ = capacity;
    }

    // Releases the elements from index 0 up; the capacity and array stay.
    void removeAll() {
        for (std::int32_t i = 0; i < size_; ++i) {
            elements_[i].reset();
        }
        size_ = 0;
    }

    HandleEnumeration<T> getEnumeration() const { return HandleEnumeration<T>(*this); }

private:
    static std::unique_ptr<Handle<T>[]> makeElements(std::int32_t capacity) {
        return std::make_unique<Handle<T>[]>(static_cast<std::size_t>(capacity));
    }

    std::int32_t size_ = 0;
    std::int32_t capacity_;
    std::unique_ptr<Handle<T>[]> elements_;
};

// Walks a HandleVector by index; the vector must outlive the enumeration.
template <class T>
class HandleEnumeration : public Enumeration<Handle<T>> {
public:
    explicit HandleEnumeration(const HandleVector<T>& vector) : vector_(&vector) {}

    void advance() override { ++position_; }
    Handle<T> getItem() const override { return hasMore() ? vector_->at(position_) : Handle<T>(); }
    bool hasMore() const override {
        return static_cast<std::uint32_t>(position_) < static_cast<std::uint32_t>(vector_->size());
    }
    void restart() override { position_ = 0; }

private:
    const HandleVector<T>* vector_;
    std::int32_t position_ = 0;
};

}  // namespace Lumora
