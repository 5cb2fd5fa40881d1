/*
 * Creates a desktop implementation for a service interface chosen at compile time. The overloads
 * differ only in the type of their last pointer, so generic code can pass a typed null pointer and
 * get the matching service back. An interface without an overload of its own cannot be created
 * this way.
 */
#pragma once
// The offline desktop stand-ins; not part of the folder's interface (reach them through Service<S>).

#include <memory>

#include "platform/services/services.h"

namespace platform::services::detail {

std::shared_ptr<SocialLogin> MakeDesktop(const DesktopServicesConfig& config, SocialLogin*);
std::shared_ptr<SignIn> MakeDesktop(const DesktopServicesConfig& config, SignIn*);
std::shared_ptr<Messaging> MakeDesktop(const DesktopServicesConfig& config, Messaging*);
std::shared_ptr<NotificationScheduler> MakeDesktop(const DesktopServicesConfig& config,
                                                   NotificationScheduler*);
std::shared_ptr<AdMediation> MakeDesktop(const DesktopServicesConfig& config, AdMediation*);
std::shared_ptr<Attribution> MakeDesktop(const DesktopServicesConfig& config, Attribution*);
std::shared_ptr<Analytics> MakeDesktop(const DesktopServicesConfig& config, Analytics*);
std::shared_ptr<CrashReports> MakeDesktop(const DesktopServicesConfig& config, CrashReports*);
std::shared_ptr<Support> MakeDesktop(const DesktopServicesConfig& config, Support*);

}  // namespace platform::services::detail
