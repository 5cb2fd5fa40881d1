#include "host/net/net_manager.h"

void NetManager::Describe(platform::reflect::ClassBuilder<NetManager>& c) {
    c.Name("NetManager").Base<Corvix::Manager>();
}
