#pragma once
// The host sides of outside services and of the phone's own facilities: device facts and helpers
// (common_utils.h), social login and friends (facebook_util.h, invite_friend.h), and the calls into the
// phone's native classes they share (native_calls.h).

namespace Corvix::bridges {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::bridges
