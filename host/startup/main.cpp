#include "host/startup/main.h"

#include "host/startup/facade.h"

namespace Corvix {

void Main::OnStart() {
    AppFacade::Instance()->StartUp();
}

}  // namespace Corvix
