/*
 * Builds the driver thread from a wheel registry and a device source over CPortix::instance(),
 * then starts it. It returns null when starting fails, which Driver::create turns into
 * E_OUTOFMEMORY.
 */
#include "vxp_driver/driver/DriverThreadFactory.hpp"

#include "Windows/manager/CPortix.hpp"
#include "vxp_driver/thread/PortixDeviceSource.hpp"
#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"
#include "vxp_driver/wheel/WheelRegistry.hpp"

namespace Norv::ForceFeedback {

std::shared_ptr<cPortixForceFeedbackThread> make_driver_thread() {
    cPortixForceFeedbackThread::Parts parts;
    parts.wheels = std::make_unique<Portix::WheelRegistry>();
    parts.devices = std::make_unique<PortixDeviceSource>(portix::CPortix::instance());
    auto thread = std::make_shared<cPortixForceFeedbackThread>(std::move(parts));
    if (!thread->start())
        return nullptr;
    return thread;
}

} // namespace Norv::ForceFeedback
