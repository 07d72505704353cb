#include "lumcore/base/Talker.h"

namespace Lumora {

Talker::~Talker() = default;

}  // namespace Lumora
