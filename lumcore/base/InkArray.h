#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "lumcore/base/ArrayIndex.h"

namespace Lumora {

// A bounds-checked array owning a separate copy of each element. Access and
// insertion throw on a bad index; removal at a bad index does nothing.
template <class T>
class InkArray {
public:
    explicit InkArray(std::int32_t capacity = 10)
        : capacity_(detail::initialCapacity(capacity)), slots_(makeSlots(capacity_)) {}

    // Copies every element in order; if one copy fails the ones made are freed
    // and the failure passes on.
    InkArray(const InkArray& other)
        : size_(other.size_), capacity_(other.capacity_), slots_(makeSlots(capacity_)) {
        for (std::int32_t i = 0; i < size_; ++i) {
            slots_[i] = std::make_unique<T>(*other.slots_[i]);
        }
    }

    InkArray& operator=(const InkArray& other) {
        if (this != &other) {
            InkArray copy(other);
            swap(copy);
        }
        return *this;
    }

    ~InkArray() { deleteElements(); }

    std::int32_t size() const { return size_; }
    std::int32_t capacity() const { return capacity_; }

    void add(const T& element) { insertAt(element, size_); }

    // Inserts a copy before the index; the index may equal size() to append.
    void insertAt(const T& element, std::int32_t index) {
        detail::checkArrayIndex("InkArray<>", index, size_);
        auto copy = std::make_unique<T>(element);
        if (size_ == capacity_) {
            setCapacity(detail::grownCapacity(capacity_));
        }
        for (std::int32_t i = size_; i > index; --i) {
            slots_[i] = std::move(slots_[i - 1]);
        }
        slots_[index] = std::move(copy);
        ++size_;
    }

    void removeAt(std::int32_t index) {
        if (index < 0 || index >= size_) {
            return;
        }
        slots_[index].reset();
        for (std::int32_t i = index; i + 1 < size_; ++i) {
            slots_[i] = std::move(slots_[i + 1]);
        }
        --size_;
    }

    T at(std::int32_t index) const {
        detail::checkArrayIndex("InkArray<>", index, size_ - 1);
        return *slots_[index];
    }

    // Never shrinks below size(); a request for the present capacity is ignored.
    void setCapacity(std::int32_t capacity) {
        if (capacity < size_ || capacity == capacity_) {
            return;
        }
        auto slots = makeSlots(capacity);
        for (std::int32_t i = 0; i < size_; ++i) {
            slots[i] = std::move(slots_[i]);
        }
        slots_ = std::move(slots);
        capacity_ = capacity;
    }

    // Deletes the elements and starts a fresh slot array of the same capacity.
    void removeAll() {
        deleteElements();
        slots_ = makeSlots(capacity_);
        size_ = 0;
    }

    void swap(InkArray& other) noexcept {
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(slots_, other.slots_);
    }

private:
    using Slots = std::unique_ptr<std::unique_ptr<T>[]>;

    static Slots makeSlots(std::int32_t capacity) {
        return std::make_unique<std::unique_ptr<T>[]>(static_cast<std::size_t>(capacity));
    }

    void deleteElements() {
        for (std::int32_t i = size_ - 1; i >= 0; --i) {
            slots_[i].reset();
        }
    }

    std::int32_t size_ = 0;
    std::int32_t capacity_;
    Slots slots_;
};

}  // namespace Lumora
