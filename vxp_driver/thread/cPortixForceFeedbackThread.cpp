/*
 * Runs the force feedback driver thread, which owns the wheel registry, the device source, the
 * message queue and the run loop. run connects the devices, then handles queued messages until a
 * handler returns false. Other threads post messages without waiting, and the queue may coalesce
 * them. Synchronous requests are appended uncoalesced and waited for up to request_timeout_. The
 * run loop's jobs come back as RunLoop messages, so library callbacks run on this thread too. stop
 * appends Quit behind all queued work and joins the thread.
 */
#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"

#include "Windows/manager/CPortix.hpp"
#include "vxp_driver/messages/DeviceId.hpp"
#include "vxp_driver/messages/DeviceIdAndEffectId.hpp"
#include "vxp_driver/messages/DisplayIsSupported.hpp"
#include "vxp_driver/messages/DisplaySetLayout.hpp"
#include "vxp_driver/messages/ForceFeedbackDevice.hpp"
#include "vxp_driver/messages/GetWheelAperture.hpp"
#include "vxp_driver/messages/LedDirect.hpp"
#include "vxp_driver/messages/LedPlay.hpp"
#include "vxp_driver/messages/RunLoop.hpp"
#include "vxp_driver/messages/SetWheelAperture.hpp"
#include "vxp_driver/messages/Simple.hpp"
#include "vxp_driver/messages/UpdateGlobalGain.hpp"
#include "vxp_driver/thread/PortixDeviceSource.hpp"
#include "vxp_driver/wheel/WheelRegistry.hpp"

#include <array>
#include <exception>
#include <future>
#include <utility>

namespace Norv::ForceFeedback {
namespace {

using Wheel::EscapeCommands;
namespace FF = Message::ForceFeedback;

// The default thread creator. A null return makes start return false.
HANDLE create_system_thread(LPTHREAD_START_ROUTINE routine, void* argument) {
    return CreateThread(nullptr, 0, routine, argument, 0, nullptr);
}

} // namespace

// The product's parts: the real registry, and the library's root object as the device source.
cPortixForceFeedbackThread::Parts cPortixForceFeedbackThread::product_parts() {
    Parts parts;
    parts.wheels = std::make_unique<Portix::WheelRegistry>();
    parts.devices = std::make_unique<PortixDeviceSource>(portix::CPortix::instance());
    return parts;
}

// Missing parts fall back to a fresh registry and the system thread creator. With a null device
// source, the thread serves DirectInput messages only. handlers_ binds *wheels_, so wheels_ must
// be declared, and so built, before handlers_.
cPortixForceFeedbackThread::cPortixForceFeedbackThread(Parts parts)
    : wheels_(parts.wheels ? std::move(parts.wheels) : std::make_unique<Portix::WheelRegistry>()),
      devices_(std::move(parts.devices)),
      create_thread_(parts.create_thread ? std::move(parts.create_thread)
                                         : ThreadCreator(create_system_thread)),
      request_timeout_(parts.request_timeout),
      handlers_(*wheels_, [this](unsigned job) { runloop_.run(job); }) {}

// The run loop is stopped first, then stop queues Quit and waits for the thread.
cPortixForceFeedbackThread::~cPortixForceFeedbackThread() {
    runloop_.stop();
    stop();
}

bool cPortixForceFeedbackThread::start() {
    // Calling start again while a thread is held only returns true.
    if (thread_) {
        return true;
    }
    HANDLE thread = create_thread_(&cPortixForceFeedbackThread::thread_main, this);
    if (thread == nullptr) {
        return false;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    thread_.reset(thread);
    return true;
}

void cPortixForceFeedbackThread::stop() {
    if (!thread_) {
        return;
    }
    // Appended, not posted, so Quit is never coalesced or superseded and is handled only after
    // every message queued before it.
    appendMessage(std::make_unique<Message::Quit>());
    // Blocks with no time limit until run returns after handling Quit.
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}

DWORD WINAPI cPortixForceFeedbackThread::thread_main(void* self) {
    return static_cast<cPortixForceFeedbackThread*>(self)->run();
}

DWORD cPortixForceFeedbackThread::run() {
    runloop_.enable_delivery_tracking();
    // Run loop work is delivered as RunLoop messages posted to this queue, so jobs run between
    // other messages on this thread. Because they are posted, an equal queued RunLoop message may
    // be coalesced.
    runloop_.set_delivery(
        [this](unsigned job) { post(std::make_unique<Message::Portix::RunLoop>(job)); });
    if (devices_) {
        try {
            // Devices known now are added as arrivals on this thread before any message is taken.
            // Later arrivals come through the subscription on the run loop.
            const auto known = devices_->connect(*this, runloop_);
            for (const auto& device : known) {
                onDeviceArrival(device);
            }
        } catch (const std::exception&) {
            // Without the library the thread still serves DirectInput.
        }
    }
    // Ends only when a handler returns false, which only the Quit message does.
    while (dispatchMessage()) {
    }
    return 0;
}

std::unique_ptr<Message::Base>
cPortixForceFeedbackThread::postMessage(std::unique_ptr<Message::Base> message) {
    return queue_.post(std::move(message));
}

void cPortixForceFeedbackThread::appendMessage(std::unique_ptr<Message::Base> message) {
    queue_.append(std::move(message));
}

bool cPortixForceFeedbackThread::dispatchMessage() {
    // take blocks until a message is queued. The message is deleted when this returns, after it
    // has been handled.
    const auto message = queue_.take();
    try {
        return handlers_.handle(*message);
    } catch (const std::exception&) {
        // A failed handler costs its own message only.
        return true;
    }
}

void cPortixForceFeedbackThread::onDeviceArrival(const std::shared_ptr<portix::IDevice>& device) {
    // The wheel gets an executor wrapping the run loop, so work it schedules comes back to this
    // thread.
    wheels_->addPortixDevice(device, portix::safe_executor(runloop_));
}

void cPortixForceFeedbackThread::onDeviceRemoval(const std::shared_ptr<portix::IDevice>& device) {
    wheels_->removePortixDevice(device);
}

void cPortixForceFeedbackThread::post(std::unique_ptr<Message::Base> message) {
    // The replaced message is deleted here, outside the queue's lock.
    postMessage(std::move(message));
}

void cPortixForceFeedbackThread::postDirectInputDeviceArrival(
    std::shared_ptr<DirectInput::IDirectInputDevice> device) {
    post(std::make_unique<FF::DirectInputDeviceArrival>(std::move(device)));
}

void cPortixForceFeedbackThread::postDirectInputDeviceRemoval(
    std::shared_ptr<DirectInput::IDirectInputDevice> device) {
    post(std::make_unique<FF::DirectInputDeviceRemoval>(std::move(device)));
}

void cPortixForceFeedbackThread::postResetAllEffects(std::uint32_t serial) {
    post(std::make_unique<Message::ResetAllEffects>(serial));
}

void cPortixForceFeedbackThread::postUpdateEffect(std::uint32_t serial, std::uint32_t handle) {
    post(std::make_unique<FF::UpdateEffect>(serial, handle));
}

void cPortixForceFeedbackThread::postUpdateEffectState(std::uint32_t serial, std::uint32_t handle) {
    post(std::make_unique<FF::UpdateEffectState>(serial, handle));
}

void cPortixForceFeedbackThread::postDestroyEffect(std::uint32_t serial, std::uint32_t handle) {
    post(std::make_unique<FF::DestroyEffect>(serial, handle));
}

void cPortixForceFeedbackThread::postUpdateGlobalGain(std::uint32_t serial, std::uint32_t gain) {
    post(std::make_unique<FF::UpdateGlobalGain>(serial, gain));
}

void cPortixForceFeedbackThread::postPlayLed(std::uint32_t serial, std::unique_ptr<Rpm> rpm) {
    post(std::make_unique<Message::Led::Play>(serial, std::move(rpm)));
}

void cPortixForceFeedbackThread::postSetLedDirect(std::uint32_t serial, const LedConfig& config) {
    std::vector<std::uint32_t> values;
    // The values are copied now, so the caller's buffer need not outlive the message. A null
    // pointer gives an empty list, which the handler ignores. count must not exceed the buffer.
    if (config.values != nullptr) {
        values.assign(config.values, config.values + config.count);
    }
    post(std::make_unique<Message::Led::Direct>(serial, config.mode, std::move(values)));
}

void cPortixForceFeedbackThread::postSetWheelAperture(std::uint32_t serial, std::uint32_t range) {
    post(std::make_unique<Message::Aperture::SetWheelAperture>(serial, range));
}

void cPortixForceFeedbackThread::postDisplaySetIdle(std::uint32_t serial) {
    post(std::make_unique<Message::DisplaySetIdle>(serial));
}

void cPortixForceFeedbackThread::postDisplaySetLayoutA(std::uint32_t serial) {
    post(std::make_unique<Message::DisplaySetLayoutA>(serial));
}

void cPortixForceFeedbackThread::postDisplaySetLayoutB(std::uint32_t serial) {
    post(std::make_unique<Message::DisplaySetLayoutB>(serial));
}

// Defines postDisplaySetLayout for each layout from C to J, each carrying its own layout data.
#define NORV_POST_LAYOUT(L)                                                                        \
    void cPortixForceFeedbackThread::postDisplaySetLayout(                                         \
        std::uint32_t serial, const EscapeCommands::Layout##L& layout) {                           \
        post(std::make_unique<Message::Display::SetLayoutOf<Portix::DisplayLayout::L>>(serial,     \
                                                                                       layout));   \
    }
NORV_POST_LAYOUT(C)
NORV_POST_LAYOUT(D)
NORV_POST_LAYOUT(E)
NORV_POST_LAYOUT(F)
NORV_POST_LAYOUT(G)
NORV_POST_LAYOUT(H)
NORV_POST_LAYOUT(I)
NORV_POST_LAYOUT(J)
#undef NORV_POST_LAYOUT

template <class Request, class Answer>
std::optional<Answer> cPortixForceFeedbackThread::request(std::unique_ptr<Request> message) {
    // The future is taken before the message moves into the queue. After that, the driver thread
    // may answer the message or delete it at any moment.
    std::future<Answer> answer = message->answer().get_future();
    // Appended, so a request is never coalesced with an equal one, and its ticket lets only this
    // very message be withdrawn.
    const MessageQueue::Ticket ticket = queue_.append(std::move(message));
    // A ready future holds either the value or, when the handler deleted the message unanswered, a
    // broken-promise future_error.
    if (answer.wait_for(request_timeout_) == std::future_status::ready) {
        try {
            return answer.get();
        } catch (const std::future_error&) {
            // The handler left the promise unanswered: there is no value.
            return std::nullopt;
        }
    }
    // Taken by the driver thread in the meantime: its late answer is dropped.
    queue_.withdraw(ticket);
    return std::nullopt;
}

std::optional<std::uint32_t>
cPortixForceFeedbackThread::requestWheelAperture(std::uint32_t serial) {
    return request<Message::Aperture::GetWheelAperture, std::uint32_t>(
        std::make_unique<Message::Aperture::GetWheelAperture>(serial));
}

template <class Query>
bool cPortixForceFeedbackThread::request_support(std::uint32_t serial) {
    // A timeout or an unanswered query reads as unsupported.
    return request<Query, bool>(std::make_unique<Query>(serial)).value_or(false);
}

bool cPortixForceFeedbackThread::requestDisplayIsSupported(std::uint32_t serial) {
    return request_support<Message::Display::IsDisplaySupported>(serial);
}

bool cPortixForceFeedbackThread::requestDisplayIsLayoutSupported(std::uint32_t serial,
                                                                 Portix::DisplayLayout layout) {
    // The request of each layout, in layout order.
    using Request = bool (cPortixForceFeedbackThread::*)(std::uint32_t);
    // Builds one member pointer per layout, with entry L pointing at request_support for layout L,
    // so a layout known only at run time picks its query by index.
    constexpr auto requests_of = []<std::size_t... L>(std::index_sequence<L...>) {
        return std::array<Request, sizeof...(L)>{&cPortixForceFeedbackThread::request_support<
            Message::Display::IsLayoutSupported<static_cast<Portix::DisplayLayout>(L)>>...};
    };
    static constexpr auto requests =
        requests_of(std::make_index_sequence<Portix::DisplayLayoutCount>{});
    const auto index = static_cast<std::size_t>(layout);
    // A layout value at or past DisplayLayoutCount fails the bound check and reads as unsupported
    // without any request.
    return index < requests.size() && (this->*requests[index])(serial);
}

std::optional<cPortixForceFeedbackThread::LedCaps>
cPortixForceFeedbackThread::queryLedCaps(std::uint32_t serial) {
    // Read from the registry on the caller's thread, not through the queue, so it does not wait
    // behind queued messages.
    if (auto wheel = wheels_->findWheel(serial)) {
        return wheel->ledCaps();
    }
    return std::nullopt;
}

} // namespace Norv::ForceFeedback
