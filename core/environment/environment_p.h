#pragma once

#include <atomic>

namespace environment_private {

// Set when the statics of Environment start to be destroyed at process exit; the message handler
// no longer reads them from then on.
extern std::atomic<bool> staticsDestroyed;

} // namespace environment_private
