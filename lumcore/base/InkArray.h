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
        : capacity_(detail::initialCapacity(capacity)), block_(bytesFor(capacity_)) {}

    // Copies every element in order; if one copy fails the ones made are freed
    // (the delegated constructor has finished, so the destructor runs) and the
    // failure passes on.
    InkArray(const InkArray& other) : InkArray(other.capacity_) {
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
    std::int32_t capacity() const { return capacity_; }

    void add(const T& element) { insertAt(element, size_); }

    // Inserts a copy before the index; the index may equal size() to append.
    void insertAt(const T& element, std::int32_t index) {
        detail::checkArrayIndex("InkArray<>", index, size_);
        // Copied before the array moves: the element may be one of ours.
        auto copy = copyOf(element);
        if (size_ == capacity_) {
            setCapacity(detail::grownCapacity(capacity_));
        }
        for (std::int32_t i = size_; i > index; --i) {
            relocate(slot(i - 1), slot(i));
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
            relocate(slot(i + 1), slot(i));
        }
        --size_;
    }

    T at(std::int32_t index) const {
        detail::checkArrayIndex("InkArray<>", index, size_ - 1);
        return element(index);
    }

    // Never shrinks below size(); a request for the present capacity is ignored.
    void setCapacity(std::int32_t capacity) {
        if (capacity < size_ || capacity == capacity_) {
            return;
        }
        Block block(bytesFor(capacity));
        for (std::int32_t i = 0; i < size_; ++i) {
            relocate(slot(i), static_cast<Slot<T>*>(block.start) + i);
        }
        block_.exchange(block);
        capacity_ = capacity;
    }

    // Deletes the elements, from the last to the first.
    void removeAll() {
        destroyElements();
        size_ = 0;
    }

    void swap(InkArray& other) noexcept {
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        block_.exchange(other.block_);
    }

private:
    // Decided where the element type is complete (member functions), so that
    // an array of a type declared only ahead may still be named.
    template <class U>
    static constexpr bool kInline =
        std::conjunction_v<std::is_nothrow_move_constructible<U>, std::is_nothrow_destructible<U>>;
    template <class U>
    using Slot = std::conditional_t<kInline<U>, U, std::unique_ptr<U>>;

    // Raw room for the slots, of which the array has built the first size_.
    struct Block {
        explicit Block(std::size_t bytes) : start(::operator new(bytes)) {}
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        // clang-tidy 14's analyzer runs the destructor of a union member in
        // std::optional, so an engaged optional array looks destroyed twice.
        ~Block() { ::operator delete(start); }  // NOLINT(clang-analyzer-cplusplus.NewDelete)
        void exchange(Block& other) noexcept { std::swap(start, other.start); }

        void* start;
    };

    static std::size_t bytesFor(std::int32_t capacity) {
        static_assert(alignof(Slot<T>) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<std::size_t>(capacity) * sizeof(Slot<T>);
    }

    // Signatures name no slot type: they are declared with the class.
    static auto copyOf(const T& element) {
        if constexpr (kInline<T>) {
            return T(element);
        } else {
            return std::make_unique<T>(element);
        }
    }

    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): as at ~Block
    auto slot(std::int32_t index) const { return static_cast<Slot<T>*>(block_.start) + index; }

    const T& element(std::int32_t index) const {
        if constexpr (kInline<T>) {
            return *slot(index);
        } else {
            return **slot(index);
        }
    }

    // Moves an element into an empty slot and ends the one it leaves.
    template <class S>
    static void relocate(S* from, S* to) noexcept {
        std::construct_at(to, std::move(*from));
        std::destroy_at(from);
    }

    void destroyElements() noexcept {
        for (std::int32_t i = size_ - 1; i >= 0; --i) {
            std::destroy_at(slot(i));
        }
    }

    std::int32_t size_ = 0;
    std::int32_t capacity_;
    Block block_;
};

}  // namespace Lumora
