/*
 * Registers the network classes with the reflection registry in one call; the leading :: names
 * global classes from inside Corvix::net, while SessionClient is found in the enclosing Corvix.
 */
#include "host/net/api_request_setting.h"
#include "host/net/byte_buffer.h"
#include "host/net/converter.h"
#include "host/net/net.h"
#include "host/net/net_manager.h"
#include "host/net/protocal.h"
#include "platform/reflect/registry.h"

namespace Corvix::net {

void RegisterClasses() {
    using platform::reflect::Register;
    Register<::NetManager>();
    Register<::APIRequestSetting>();
    Register<::Converter>();
    Register<::Protocal>();
    Register<SessionClient>();
    Register<ByteBuffer>();
}

}  // namespace Corvix::net
