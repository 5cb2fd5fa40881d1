/*
 * Looks up the update pipeline through the facade on each call, caching no pointer.
 */
#include "host/update/update_pipeline.h"

#include "host/startup/facade.h"
#include "host/startup/noti_const.h"

namespace Corvix {

IUpdatePipeline* UpdatePipeline() {
    return dynamic_cast<IUpdatePipeline*>(AppFacade::Instance()->GetManagerObject(ManagerName::Game));
}

}  // namespace Corvix
