#pragma once
// The numeric codes of the script side's connection events.

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

class Protocal final : public platform::Object {
public:
    static constexpr int Connect = 101;
    static constexpr int Exception = 102;
    static constexpr int Disconnect = 103;

    static void Describe(platform::reflect::ClassBuilder<Protocal>& c);
};
