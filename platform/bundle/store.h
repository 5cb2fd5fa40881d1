#pragma once
// Private: the one owner of every bundle and asset of this library. Main thread only.

#include <memory>
#include <utility>

#include "platform/core/object.h"

namespace platform::bundle::detail {

// Takes ownership of a new object and returns it.
Object* Adopt(std::unique_ptr<Object> object);
template <class T>
T* Adopt(std::unique_ptr<T> object) {
    return static_cast<T*>(Adopt(std::unique_ptr<Object>(std::move(object))));
}
// Destroys the object of that id when the store holds it.
void Release(ObjectId id);

}  // namespace platform::bundle::detail
