#include "host/assets/sound_manager.h"

namespace Corvix {

void SoundManager::Describe(platform::reflect::ClassBuilder<SoundManager>& c) {
    c.Name("Corvix.SoundManager").Base<Manager>();
}

}  // namespace Corvix
