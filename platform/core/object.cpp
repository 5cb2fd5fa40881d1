/*
 * Gives each object an id and a slot shared with its handles; the destructor clears the slot
 * because handles may outlive the object.
 */
#include "platform/core/object.h"

namespace platform {
namespace {
ObjectId g_next_id = 1;
}

Object::Object() : Object(std::string{}) {}

Object::Object(std::string name)
    : id_(g_next_id++), name_(std::move(name)), slot_(std::make_shared<detail::ObjectSlot>()) {
    slot_->object = this;
}

Object::~Object() {
    slot_->alive = false;
    slot_->object = nullptr;
}

void Destroy(Object* object) {
    if (object && object->IsAlive()) object->DestroyNow();
}

}  // namespace platform
