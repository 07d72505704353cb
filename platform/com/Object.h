#pragma once

#include <memory>

// The base of every automation object. Interfaces derive from it virtually,
// so an object that answers two interfaces still has one Object; a VARIANT's
// object reference holds it, and the shared count stands for the reference
// count of the object.
namespace zoq::platform::com {

class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;
};

// The object as one of the library's own classes, or null when it is another
// kind of object (a client's own implementation of an interface).
template <typename Own>
std::shared_ptr<Own> ownObject(const std::shared_ptr<Object>& object) {
    return std::dynamic_pointer_cast<Own>(object);
}

template <typename Own>
bool isOwnClass(const Object* object) {
    return dynamic_cast<const Own*>(object) != nullptr;
}

}  // namespace zoq::platform::com
