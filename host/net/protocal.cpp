/*
 * Publishes the connection event codes to scripts as static properties, each read through a getter
 * that returns its constant.
 */
#include "host/net/protocal.h"

#include "platform/reflect/registry.h"

void Protocal::Describe(platform::reflect::ClassBuilder<Protocal>& c) {
    c.Name("Protocal")
        .StaticProperty("Connect", [] { return Connect; })
        .StaticProperty("Exception", [] { return Exception; })
        .StaticProperty("Disconnect", [] { return Disconnect; });
}
