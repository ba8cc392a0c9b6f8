#pragma once

#include <memory>

namespace Norv::ForceFeedback {

class cPortixForceFeedbackThread;

// The driver thread of a driver DirectInput created: the wheels of the
// device I/O library's root object, started. Null when the thread cannot be
// started.
std::shared_ptr<cPortixForceFeedbackThread> make_driver_thread();

} // namespace Norv::ForceFeedback
