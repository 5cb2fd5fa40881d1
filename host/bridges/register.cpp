#include "host/bridges/bridges.h"
#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/invite_friend.h"
#include "platform/reflect/registry.h"

namespace Corvix::bridges {

void RegisterClasses() {
    using platform::reflect::Register;
    Register<::CommonUtils>();
    Register<::InviteFriend>();
    Register<::FacebookUtil>();
}

}  // namespace Corvix::bridges
