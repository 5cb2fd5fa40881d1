/*
 * Routes a named operation to the components of one scene object and reports whether at least one
 * of them took it.
 */
#include "platform/android/messages.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace platform::android {

bool SendNativeMessage(std::string_view objectName, std::string_view operation, const std::string& argument) {
    SceneObject* target = SceneObject::Find(objectName);
    bool taken = false;
    if (target != nullptr) {
        for (Component* component : target->ComponentsSnapshot()) {
            auto* receiver = dynamic_cast<NativeMessageReceiver*>(component);
            // The loop goes on after a success, so several receivers can handle one message;
            // disabled ones are skipped before being asked.
            if (receiver && component->IsActiveAndEnabled() && receiver->OnNativeMessage(operation, argument))
                taken = true;
        }
    }
    if (!taken)
        LogWarning("native message " + std::string(operation) + " for \"" + std::string(objectName) +
                   "\" found no receiver");
    return taken;
}

}  // namespace platform::android
