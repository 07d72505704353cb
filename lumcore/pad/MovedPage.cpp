/*
 * Defines the destructor that lets go of the carried page record.
 */
#include "lumcore/pad/MovedPage.h"

namespace Lumora {

MovedPage::~MovedPage() = default;

}  // namespace Lumora
