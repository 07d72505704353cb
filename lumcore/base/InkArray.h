#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "lumcore/base/ArrayIndex.h"

namespace Lumora {

// A bounds-checked array owning a copy of each element. Access and insertion
// throw on a bad index; removal at a bad index does nothing.
//
// Elements that move without throwing (points, the handle-like value classes,
// strings) sit side by side in one block; any other type keeps each element
// in a heap object of its own, so that growing the array never copies one.
template <class T>
class InkArray {
public:
    explicit InkArray(std::int32_t capacity = 10)
        : storage_(detail::initialCapacity(capacity)) {}

    // Copies every element in order; if one copy fails the ones made are freed
    // (the delegated constructor has finished, so the destructor runs) and the
    // failure passes on.
    InkArray(const InkArray& other) : InkArray(other.capacity()) {
        for (std::int32_t i = 0; i < other.size_; ++i) {
            std::construct_at(slot(i), copyOf(other.element(i)));
            ++size_;
        }
    }

    InkArray& operator=(const InkArray& other) {
        if (this != &other) {
            InkArray copy(other);
            swap(copy);
        }
        return *this;
    }

    ~InkArray() { destroyElements(); }

    std::int32_t size() const { return size_; }
    std::int32_t capacity() const { return storage_.capacity; }

    void add(const T& element) { insertAt(element, size_); }

    // Inserts a copy before the index; the index may equal size() to append.
    void insertAt(const T& element, std::int32_t index) {
        detail::checkArrayIndex("InkArray<>", index, size_);
        // Copied before the array moves: the element may be one of ours.
        Slot copy = copyOf(element);
        if (size_ == capacity()) {
            setCapacity(detail::grownCapacity(capacity()));
        }
        for (std::int32_t i = size_; i > index; --i) {
            relocate(i - 1, i);
        }
        std::construct_at(slot(index), std::move(copy));
        ++size_;
    }

    void removeAt(std::int32_t index) {
        if (index < 0 || index >= size_) {
            return;
        }
        std::destroy_at(slot(index));
        for (std::int32_t i = index; i + 1 < size_; ++i) {
            relocate(i + 1, i);
        }
        --size_;
    }

    T at(std::int32_t index) const {
        detail::checkArrayIndex("InkArray<>", index, size_ - 1);
        return element(index);
    }

    // Never shrinks below size(); a request for the present capacity is ignored.
    void setCapacity(std::int32_t capacity) {
        if (capacity < size_ || capacity == this->capacity()) {
            return;
        }
        Storage storage(capacity);
        for (std::int32_t i = 0; i < size_; ++i) {
            std::construct_at(storage.slots + i, std::move(*slot(i)));
            std::destroy_at(slot(i));
        }
        storage_.exchange(storage);
    }

    // Deletes the elements, from the last to the first.
    void removeAll() {
        destroyElements();
        size_ = 0;
    }

    void swap(InkArray& other) noexcept {
        std::swap(size_, other.size_);
        storage_.exchange(other.storage_);
    }

private:
    static constexpr bool kInline =
        std::is_nothrow_move_constructible_v<T> && std::is_nothrow_destructible_v<T>;
    using Slot = std::conditional_t<kInline, T, std::unique_ptr<T>>;

    // Room for `capacity` slots, of which the array has built the first size_.
    struct Storage {
        explicit Storage(std::int32_t capacity)
            : capacity(capacity),
              slots(std::allocator<Slot>().allocate(static_cast<std::size_t>(capacity))) {}
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        ~Storage() {
            if (slots) {
                std::allocator<Slot>().deallocate(slots, static_cast<std::size_t>(capacity));
            }
        }
        void exchange(Storage& other) noexcept {
            std::swap(capacity, other.capacity);
            std::swap(slots, other.slots);
        }

        std::int32_t capacity;
        Slot* slots;
    };

    static Slot copyOf(const T& element) {
        if constexpr (kInline) {
            return element;
        } else {
            return std::make_unique<T>(element);
        }
    }

    Slot* slot(std::int32_t index) const { return storage_.slots + index; }

    const T& element(std::int32_t index) const {
        if constexpr (kInline) {
            return *slot(index);
        } else {
            return **slot(index);
        }
    }

    // Moves the element in slot `from` into the empty slot `to`.
    void relocate(std::int32_t from, std::int32_t to) noexcept {
        std::construct_at(slot(to), std::move(*slot(from)));
        std::destroy_at(slot(from));
    }

    void destroyElements() noexcept {
        for (std::int32_t i = size_ - 1; i >= 0; --i) {
            std::destroy_at(slot(i));
        }
    }

    std::int32_t size_ = 0;
    Storage storage_;
};

}  // namespace Lumora
