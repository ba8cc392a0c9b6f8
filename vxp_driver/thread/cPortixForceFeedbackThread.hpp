#pragma once

#include "core/runloop_executor.hpp"
#include "support/EscapeCommands.hpp"
#include "vxp_driver/directinput/DisplayLayout.hpp"
#include "vxp_driver/directinput/IDeviceMessages.hpp"
#include "vxp_driver/directinput/IDirectInputDevice.hpp"
#include "vxp_driver/thread/IDeviceSource.hpp"
#include "vxp_driver/thread/MessageHandlers.hpp"
#include "vxp_driver/thread/MessageQueue.hpp"
#include "vxp_driver/thread/UniqueHandle.hpp"
#include "vxp_driver/wheel/IWheelRegistry.hpp"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Norv::ForceFeedback {

// The driver's one worker thread. DirectInput's threads post messages to it
// and never talk to a wheel themselves; the thread takes the messages one at
// a time, in order, and carries them out on the wheels of its registry. The
// library's jobs for the driver (device arrival and removal, expired forces)
// run on the same thread through its run loop, woken by run-loop messages in
// the same queue.
class cPortixForceFeedbackThread : public DirectInput::IDeviceMessages, public IDeviceEvents {
public:
    using ThreadCreator = std::function<HANDLE(LPTHREAD_START_ROUTINE routine, void* argument)>;

    static constexpr std::chrono::milliseconds RequestTimeout{200};

    struct Parts {
        // Null: a registry pairing wheels by the device tree.
        std::unique_ptr<Portix::IWheelRegistry> wheels;
        // Null: no library devices (the thread still serves its messages).
        std::unique_ptr<IDeviceSource> devices;
        // Empty: CreateThread.
        ThreadCreator create_thread;
        std::chrono::milliseconds request_timeout = RequestTimeout;
    };

    explicit cPortixForceFeedbackThread(Parts parts);
    // The driver's own: wheels paired by the device tree, devices from the
    // library's root object.
    static Parts product_parts();
    cPortixForceFeedbackThread(const cPortixForceFeedbackThread&) = delete;
    cPortixForceFeedbackThread& operator=(const cPortixForceFeedbackThread&) = delete;
    // Stops the run loop, then the thread; queued messages are dropped.
    ~cPortixForceFeedbackThread() override;

    // Creates the thread once. False when it cannot be created: the driver
    // is then of no use, and its creation has to fail.
    bool start();
    // Queues the quit message and waits for the thread to end. Never called
    // on the driver thread itself.
    void stop();
    // The thread procedure.
    DWORD run();

    // ---- the queue ----
    // Coalescing insert; hands back the message replaced, if any.
    std::unique_ptr<Message::Base> postMessage(std::unique_ptr<Message::Base> message);
    void appendMessage(std::unique_ptr<Message::Base> message);
    // Takes, handles and deletes one message, waiting for one; false for
    // the quit message.
    bool dispatchMessage();
    std::size_t queuedMessages() const { return queue_.size(); }
    // Whether the driver thread waits on its empty queue for a message.
    bool waitingForMessages() const { return queue_.waiting_takers() > 0; }

    // ---- library devices (on the driver thread) ----
    void onDeviceArrival(const std::shared_ptr<portix::IDevice>& device) override;
    void onDeviceRemoval(const std::shared_ptr<portix::IDevice>& device) override;

    // ---- posts ----
    void postDirectInputDeviceArrival(std::shared_ptr<DirectInput::IDirectInputDevice> device);
    void postDirectInputDeviceRemoval(std::shared_ptr<DirectInput::IDirectInputDevice> device);
    void postResetAllEffects(std::uint32_t serial) override;
    void postUpdateEffect(std::uint32_t serial, std::uint32_t handle) override;
    void postUpdateEffectState(std::uint32_t serial, std::uint32_t handle) override;
    void postDestroyEffect(std::uint32_t serial, std::uint32_t handle) override;
    void postUpdateGlobalGain(std::uint32_t serial, std::uint32_t gain) override;
    void postPlayLed(std::uint32_t serial, std::unique_ptr<Rpm> rpm) override;
    void postSetLedDirect(std::uint32_t serial, const LedConfig& config) override;
    void postSetWheelAperture(std::uint32_t serial, std::uint32_t range) override;
    void postDisplaySetIdle(std::uint32_t serial) override;
    void postDisplaySetLayoutA(std::uint32_t serial) override;
    void postDisplaySetLayoutB(std::uint32_t serial) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutC& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutD& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutE& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutF& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutG& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutH& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutI& layout) override;
    void postDisplaySetLayout(std::uint32_t serial,
                              const Wheel::EscapeCommands::LayoutJ& layout) override;

    // ---- synchronous requests: at most the request time-out each ----
    std::optional<std::uint32_t> requestWheelAperture(std::uint32_t serial) override;
    bool requestDisplayIsSupported(std::uint32_t serial) override;
    bool requestDisplayIsLayoutSupported(std::uint32_t serial,
                                         Portix::DisplayLayout layout) override;

    // Answered on the calling thread from the wheel registry.
    std::optional<LedCaps> queryLedCaps(std::uint32_t serial) override;

private:
    static DWORD WINAPI thread_main(void* self);
    void post(std::unique_ptr<Message::Base> message);
    // Queues the request and waits for its answer; on time-out withdraws
    // this request's own message, never another caller's equal one.
    template <class Request, class Answer>
    std::optional<Answer> request(std::unique_ptr<Request> message);
    template <class Query>
    bool request_support(std::uint32_t serial);

    const std::unique_ptr<Portix::IWheelRegistry> wheels_;
    const std::unique_ptr<IDeviceSource> devices_;
    const ThreadCreator create_thread_;
    const std::chrono::milliseconds request_timeout_;
    portix::runloop_executor runloop_;
    MessageQueue queue_;
    MessageHandlers handlers_;
    UniqueHandle thread_; // touched only by the thread that owns this object
};

} // namespace Norv::ForceFeedback
