#pragma once

#include <memory>
#include <utility>

#include "scrivo/undo/Operation.h"

// Operations that each call one member function on a target and keep what
// reverses it. One instance exists per target type, value type and member
// function; the int tag (a letter: 'a' add or set attributes, 'c' colour,
// 'd' delete, 'i' insert, 'n' notify, 'r' remove a region, 's' set a mark or
// the change count, 'u' update listeners, 'w' width) tells apart instances whose
// types are alike. Each instance defines its apply() and undo() (or run()) by
// explicit specialisation, declared below its family.

// Target T and value V, shared as handles or copied as values.
template <class T, class V>
class UMOperation : public Operation {
protected:
    UMOperation(T target, V value) : target_(std::move(target)), value_(std::move(value)) {}

    T target_;
    V value_;
};

// Adds W, the value that apply() saves for undo().
template <int Tag, class T, class V, class W>
class UMOperation1 : public UMOperation<T, V> {
public:
    UMOperation1(T target, V value) : UMOperation<T, V>(std::move(target), std::move(value)) {}

    void apply() override;
    void undo() override;
    std::unique_ptr<Operation> clone() const override {
        return std::make_unique<UMOperation1>(*this);
    }

private:
    W saved_{};
};

// Adds an index.
template <int Tag, class T, class V, class I>
class UMOperation2 : public UMOperation<T, V> {
public:
    UMOperation2(T target, V value, I index)
        : UMOperation<T, V>(std::move(target), std::move(value)), index_(index) {}

    void apply() override;
    void undo() override;
    std::unique_ptr<Operation> clone() const override {
        return std::make_unique<UMOperation2>(*this);
    }

private:
    I index_;
};

// An index with the flag to set there and the flag found by apply().
template <int Tag, class T, class I, class F, class S>
class UMOperation2s : public UMOperation<T, I> {
public:
    UMOperation2s(T target, I index, F flag)
        : UMOperation<T, I>(std::move(target), index), flag_(flag) {}

    void apply() override;
    void undo() override;
    std::unique_ptr<Operation> clone() const override {
        return std::make_unique<UMOperation2s>(*this);
    }

private:
    F flag_;
    S saved_{};
};

// Target only.
template <int Tag, class T>
class UMOperation0 : public Operation {
public:
    explicit UMOperation0(T target) : target_(std::move(target)) {}

    void apply() override;
    void undo() override;
    std::unique_ptr<Operation> clone() const override {
        return std::make_unique<UMOperation0>(*this);
    }

private:
    T target_;
};

// A final operation on a target.
template <int Tag, class T>
class UMFOperation0 : public FinalOperation {
public:
    explicit UMFOperation0(T target) : target_(std::move(target)) {}

    void run() override;
    std::unique_ptr<FinalOperation> clone() const override {
        return std::make_unique<UMFOperation0>(*this);
    }

private:
    T target_;
};

// A final operation on a target with one argument.
template <int Tag, class T, class V>
class UMFOperation1 : public FinalOperation {
public:
    UMFOperation1(T target, V value) : target_(std::move(target)), value_(std::move(value)) {}

    void run() override;
    std::unique_ptr<FinalOperation> clone() const override {
        return std::make_unique<UMFOperation1>(*this);
    }

private:
    T target_;
    V value_;
};
