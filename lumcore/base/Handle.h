#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <utility>

namespace Lumora {

template <class T>
class Handle;

// Base of every object shared through handles. The count is atomic (relaxed
// increment, acquire-release decrement) because process-wide objects made at
// library load are referred to from worker threads; one object graph is still
// used by one thread at a time.
class TakesHandle {
public:
    TakesHandle() noexcept : refs_(0) {}
    // A copy is a new object nobody refers to yet: the count is never copied.
    TakesHandle(const TakesHandle&) noexcept : refs_(0) {}
    TakesHandle& operator=(const TakesHandle&) noexcept { return *this; }
    virtual ~TakesHandle();

    std::int32_t getRefs() const noexcept { return refs_.load(std::memory_order_relaxed); }

private:
    template <class T>
    friend class Handle;

    void refer() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void deref() const noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    mutable std::atomic<std::int32_t> refs_;
};

namespace detail {
void writeHandleStatus(const char* prefix, std::ostream& os, const void* object, std::int32_t refs);
}

// A counted pointer to a TakesHandle object; copies share the object and the
// last one to let go deletes it.
template <class T>
class Handle {
public:
    Handle() noexcept = default;
    explicit Handle(T* object) noexcept : object_(object) { take(); }
    // The analyzer loses track of elements built in an array's raw block and
    // takes such a copied handle for garbage.
    // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign)
    Handle(const Handle& other) noexcept : object_(other.object_) { take(); }
    Handle(Handle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}

    // A handle of a derived class converts implicitly to one of its base.
    template <class U>
    requires std::convertible_to<U*, T*> Handle(const Handle<U>& other)
    noexcept : object_(other.get()) { take(); }

    // Base to derived: a run-time check; an object of another class (or an
    // empty source) gives an empty handle.
    template <class U>
    requires(!std::convertible_to<U*, T*> &&
             std::derived_from<T, U>) explicit Handle(const Handle<U>& other) noexcept
        : object_(dynamic_cast<T*>(other.get())) {
        take();
    }

    ~Handle() { release(); }

    Handle& operator=(const Handle& other) noexcept {
        if (this != &other) {
            reset(other.object_);  // NOLINT(clang-analyzer-cplusplus.NewDelete): as below
        }
        return *this;
    }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (old) {
                old->deref();
            }
        }
        return *this;
    }

    // Refers to the new object before releasing the old one, so the release
    // can never destroy what is being assigned.
    void reset(T* object = nullptr) noexcept {
        if (object == object_) {
            return;
        }
        if (object) {
            object->refer();  // NOLINT(clang-analyzer-cplusplus.NewDelete): as below
        }
        T* old = std::exchange(object_, object);
        if (old) {
            old->deref();
        }
    }

    // The analyzer misses the reference count: an object goes with its last handle.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDelete)
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    // NOLINTEND(clang-analyzer-cplusplus.NewDelete)
    bool isNull() const noexcept { return object_ == nullptr; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    template <class U>
    bool operator==(const Handle<U>& other) const noexcept {
        return object_ == other.get();
    }

    // Diagnostic dump: the prefix, the shared object's address and its count.
    void status(const char* prefix, std::ostream& os) const {
        detail::writeHandleStatus(prefix, os, object_, object_ ? object_->getRefs() : -1);
    }

private:
    void take() noexcept {
        if (object_) {
            object_->refer();  // NOLINT(clang-analyzer-cplusplus.NewDelete): as above
        }
    }
    void release() noexcept {
        if (object_) {
            std::exchange(object_, nullptr)->deref();
        }
    }

    T* object_ = nullptr;
};

// Makes a new counted object and hands it to its first handle.
template <class T, class... Args>
Handle<T> makeHandle(Args&&... args) {
    return Handle<T>(new T(std::forward<Args>(args)...));
}

}  // namespace Lumora
