#pragma once
// Messages of the native application layer to host components: an operation name and one text, addressed
// to a scene object by its name, the way the native layer reaches the host. Main thread: a native layer
// that runs elsewhere hands its messages to the main thread first.

#include <string>
#include <string_view>

namespace platform::android {

// Implemented by components that take native messages.
class NativeMessageReceiver {
public:
    // Runs `operation` with `argument`; false when the receiver has no operation of that name.
    virtual bool OnNativeMessage(std::string_view operation, const std::string& argument) = 0;

protected:
    ~NativeMessageReceiver() = default;
};

// Delivers the message to the enabled receivers on the active scene object named `objectName`. False, with
// a warning line, when there is no such object or none of its receivers has the operation.
bool SendNativeMessage(std::string_view objectName, std::string_view operation,
                       const std::string& argument = {});

}  // namespace platform::android
