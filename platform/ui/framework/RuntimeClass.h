#pragma once

#include <memory>
#include <string_view>

// Run-time classes: a name, a base and an optional factory per class, so that
// windows and documents can be made from a class named in a table or a
// registry value. Classes join the by-name table by an explicit
// RuntimeClass::registerClass call at start-up (static initialisers are not
// run for objects that a static library never references).
namespace zoq::platform::ui {

class Object;

struct RuntimeClass {
    const char* name;
    const RuntimeClass* base;              // null for Object itself
    std::unique_ptr<Object> (*factory)();  // null for abstract classes

    bool isDerivedFrom(const RuntimeClass& other) const;
    // A new object of this class; null when the class has no factory.
    std::unique_ptr<Object> createObject() const;

    // Adds the class to the by-name table; a later class of the same name replaces it.
    static void registerClass(const RuntimeClass& cls);
    static const RuntimeClass* find(std::string_view name);
    static std::unique_ptr<Object> createByName(std::string_view name);
};

class Object {
public:
    static const RuntimeClass classObject;

    virtual ~Object() = default;
    virtual const RuntimeClass& runtimeClass() const { return classObject; }
    bool isKindOf(const RuntimeClass& cls) const { return runtimeClass().isDerivedFrom(cls); }
};

}  // namespace zoq::platform::ui

// In the class body: declares the class object and its accessor.
#define ZOQ_UI_DECLARE_CLASS(Class)                                          \
public:                                                                      \
    static const ::zoq::platform::ui::RuntimeClass classObject;              \
    const ::zoq::platform::ui::RuntimeClass& runtimeClass() const override { \
        return classObject;                                                  \
    }

// In one source file: an abstract class, or one made by its default constructor.
#define ZOQ_UI_IMPLEMENT_CLASS(Class, Base) \
    const ::zoq::platform::ui::RuntimeClass Class::classObject{#Class, &Base::classObject, nullptr};
#define ZOQ_UI_IMPLEMENT_CREATABLE(Class, Base)                                            \
    const ::zoq::platform::ui::RuntimeClass Class::classObject{                            \
        #Class, &Base::classObject, []() -> std::unique_ptr<::zoq::platform::ui::Object> { \
            return std::make_unique<Class>();                                              \
        }};
