/*
 * Exercises the Windows HID device class against a simulated Win32 system supplied by BusFixture.
 * It covers accepting or rejecting collections by vendor, usage page, usage and report lengths,
 * the padding and error codes of writes, reads delivered to subscribers, removal, closing from
 * several threads, and the counting of system handles. ReadLog collects read and disconnect events
 * from the device's read thread and can run a hook there, which several cases use to act on the
 * device from inside that thread. Delayed reports to the host run on FakeTimerClock, so a case
 * moves the fake time forward and then polls the host's recorded events. RegisterTest and
 * VendorProbeTest extend the common fixture for collections that answer feature-report exchanges
 * or must be identified by a probe written at open.
 */
#include "BusFixture.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/FutureCode.hpp"
#include "tests/common/Present.hpp"
#include "tests/sim/FakeTimerClock.hpp"

#include "Windows/hid/Win32Strings.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using ffbtest::BoundedCall;
using ffbtest::BoundedThread;
using ffbtest::Bytes;
using ffbtest::FakeTimerClock;
using ffbtest::present;
using ffbtest::windows::BusFixture;
using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::kProduct;
using ffbtest::windows::kVendor;
using ffbtest::windows::kWheelId;
using ffbtest::windows::kWheelPath;
using portix::ErrorCode;

// The shared code_of, with a write the stopped queue refused as its code.
template <class T>
ErrorCode code_of(portix::future<T> f) {
    try {
        // Any executor_error escaping the shared helper becomes JobQueueStopped here, so case
        // tables can compare that outcome like any other code instead of the exception ending the
        // case.
        return ffbtest::code_of(std::move(f));
    } catch (const portix::executor_error&) {
        return ErrorCode::JobQueueStopped;
    }
}

// The far end of the wheel's pipe.
std::shared_ptr<ffbtest::windows::FakeHidEndpoint>
wheel_end(ffbtest::windows::FakeWin32System& system) {
    // Looks the endpoint up by the fixed wheel path, so it only serves cases built on kWheelPath.
    return present(system.endpoint(kWheelPath), "the far end of the wheel");
}

// Records read events; a hook may act on the read thread.
class ReadLog : public portix::Subscriber<portix::IIHardwareDevice::Read>,
                public portix::Subscriber<portix::IIHardwareDevice::FastDisconnect> {
public:
    using portix::Subscriber<portix::IIHardwareDevice::Read>::subscribe;
    using portix::Subscriber<portix::IIHardwareDevice::FastDisconnect>::subscribe;

    // The hook runs before the entry is logged and without log_mutex_ held, so a hook that calls
    // into the device, or even closes or releases it, does not hold the log's lock meanwhile. An
    // entry reads "read <error> <length> <channel>", e.g. "read 0 20 1" for a clean 20-byte read
    // on channel 1.
    void onRead(std::vector<portix::Byte> report, unsigned error, unsigned length,
                portix::DeviceInterface channel) override {
        if (hook) {
            hook(report);
        }
        add("read " + std::to_string(error) + " " + std::to_string(length) + " " +
                std::to_string(static_cast<int>(channel)),
            report);
    }
    // A disconnect is logged with an empty report so texts_ and reports_ stay index-aligned.
    void onFastDisconnect() override { add("fast disconnect", {}); }

    // Blocks up to ten seconds for at least `count` entries and returns false on time-out, which
    // callers turn into an assertion failure rather than a hang.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(log_mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return texts_.size() >= count; });
    }
    // Returns a copy taken under the lock, so callers can index it while the read thread keeps
    // appending.
    std::vector<std::string> texts() {
        std::lock_guard lock(log_mutex_);
        return texts_;
    }
    std::vector<Bytes> reports() {
        std::lock_guard lock(log_mutex_);
        return reports_;
    }
    // Called with each report on the thread that delivers reads, before the entry is logged; an
    // empty function means no hook.
    std::function<void(const std::vector<portix::Byte>&)> hook;

private:
    // notify_all comes after both vectors grow, so a waiter woken in wait_for sees the text and
    // the report of the same entry together.
    void add(std::string text, Bytes report) {
        std::lock_guard lock(log_mutex_);
        texts_.push_back(std::move(text));
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }
    std::mutex log_mutex_; // guards texts_ and reports_
    // Notified on every entry; wait_for sleeps on it with the size predicate.
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    std::vector<Bytes> reports_;
};

// Adds to BusFixture ways to get the wheel as a Win32Device from the bus's own enumeration rather
// than constructing one directly.
class Win32DeviceTest : public BusFixture {
protected:
    // The collection is added before the bus is made or asked for devices(), so the enumeration
    // that follows can see it. Returns null when no device has kWheelId or when the one found is
    // not a Win32Device.
    std::shared_ptr<portix::Win32Device> wheel(FakeHidCollection collection) {
        system_->add(std::move(collection));
        if (!bus_) {
            make_bus();
        }
        auto all = bus_->devices();
        for (auto& d : all) {
            if (d->id() == kWheelId) {
                return std::dynamic_pointer_cast<portix::Win32Device>(d);
            }
        }
        return nullptr;
    }
    // The maker's vendor and product at kWheelPath, with the fake's default usage and report
    // layout.
    std::shared_ptr<portix::Win32Device> standard_wheel() {
        return wheel(FakeHidCollection::vxp(kWheelPath, kVendor, kProduct));
    }
    // The standard wheel, opened, on a bus whose delays count on `clock`;
    // null when it cannot be opened.
    std::shared_ptr<portix::Win32Device> open_wheel_on(std::shared_ptr<FakeTimerClock> clock) {
        // The bus is rebuilt with these options before standard_wheel runs, so standard_wheel
        // finds bus_ already set and does not make a bus without the clock.
        portix::Win32Bus::Options options;
        options.clock = std::move(clock);
        make_bus(std::move(options));
        auto device = standard_wheel();
        // A missing device and a failed open both give null, so callers need only one ASSERT_TRUE.
        return device && device->open() ? device : nullptr;
    }
};

TEST_F(Win32DeviceTest, OpenAcceptsTheMakersUsagesAndRejectsOthers) {
    // Each case gives the vendor id, usage page and usage the collection reports, the code open
    // should leave, and the channel its 19-byte output length is listed under when it opens. On
    // page 0xFF43 the accepted usages repeat one bit in both bytes (0x0808, 0x1010); 0x0108 and
    // 0x0303 break that pattern and are rejected.
    struct Case {
        const char* what;
        std::uint16_t vendor;
        std::uint16_t page;
        std::uint16_t usage;
        ErrorCode expected;
        int channel;
    } cases[] = {
        {"long reports", kVendor, 0xFF00, 2, ErrorCode::Success, 1},
        {"short reports", kVendor, 0xFF00, 1, ErrorCode::Success, 1},
        {"third usage on the VXP page", kVendor, 0xFF00, 3, ErrorCode::NotVxpUsageCode, 0},
        {"interface 2", kVendor, 0xFF43, 0x0808, ErrorCode::Success, 2},
        {"interface 3", kVendor, 0xFF43, 0x1010, ErrorCode::Success, 3},
        {"high byte lacks the bit", kVendor, 0xFF43, 0x0108, ErrorCode::NotVxpUsageCode, 0},
        {"two bits", kVendor, 0xFF43, 0x0303, ErrorCode::NotVxpUsageCode, 0},
        {"not a vendor page", kVendor, 0x0001, 4, ErrorCode::NonVendorUsagePage, 0},
        {"another vendor", 0xFFFE, 0xFF00, 2, ErrorCode::NotNorvaneVendorId, 0},
    };
    // The bus is made and enumerated once up front; every case then builds its own Win32Device on
    // that bus instead of going through devices().
    make_bus()->devices();
    int n = 0;
    for (const auto& c : cases) {
        // A fresh path per case, e.g. L"\\\\?\\HID#CASE#0" for n = 0; the device below gets the
        // same path in lower-case narrow form, using n - 1 because n was already incremented here.
        const std::wstring path = L"\\\\?\\HID#CASE#" + std::to_wstring(n++);
        system_->add(FakeHidCollection::vxp(path, c.vendor, kProduct, c.usage, 0x11, 19, c.page));
        portix::Win32Device device(bus_, system_, "\\\\?\\hid#case#" + std::to_string(n - 1), 0, 0);
        const bool opened = device.open();
        // A failed open is judged by the code it left in last_error_status(), so success and each
        // rejection compare in one expectation.
        EXPECT_EQ(opened ? ErrorCode::Success : portix::last_error_status().code, c.expected)
            << c.what;
        if (opened) {
            EXPECT_EQ(device.report_lengths(), (std::map<int, int>{{c.channel, 19}})) << c.what;
        }
        // close() runs after failed opens too, and no handle to the path may remain either way, so
        // a rejected open has to release whatever it opened.
        device.close();
        EXPECT_EQ(system_->open_handles(path), 0) << c.what;
    }
}

TEST_F(Win32DeviceTest, ReportLengthsFromTheDeviceAreChecked) {
    // Each case gives the output value caps and the report length; all three must fail to open
    // with NotVxpUsageCode, the same code a wrong usage gives.
    struct Case {
        const char* what;
        HIDP_VALUE_CAPS output;
        std::uint16_t output_length;
    } cases[] = {
        {"count times size overflows", FakeHidCollection::value(0x11, 0xFFFF, 0xFFFF), 20},
        {"payload longer than the report", FakeHidCollection::value(0x11, 20, 8), 20},
        {"no report length", FakeHidCollection::value(0x11, 19, 8), 0},
    };
    make_bus()->devices();
    int n = 0;
    for (const auto& c : cases) {
        const std::wstring path = L"\\\\?\\HID#LEN#" + std::to_wstring(n);
        auto collection = FakeHidCollection::vxp(path, kVendor, kProduct);
        // The value caps replace the fake's defaults. In the second case 20 values of 8 bits are
        // 20 payload bytes, which with the id byte exceed the 20-byte report by one.
        collection.output_values = {c.output};
        collection.output_length = c.output_length;
        // Input length follows output length, so the zero case leaves neither direction with a
        // usable length.
        collection.input_length = c.output_length;
        system_->add(collection);
        portix::Win32Device device(bus_, system_, "\\\\?\\hid#len#" + std::to_string(n++), 0, 0);
        EXPECT_FALSE(device.open()) << c.what;
        EXPECT_EQ(portix::last_error_status().code, ErrorCode::NotVxpUsageCode) << c.what;
        // Rejected opens must still leave no handle open.
        EXPECT_EQ(system_->open_handles(path), 0) << c.what;
    }
}

TEST_F(Win32DeviceTest, LongReportsGainTheResponderChannelsWhenOptionIsOn) {
    // Set before standard_wheel, so the option is in force when the device is built and opened.
    host_->set_config_value(portix::ConfigItem::LongReports, true);
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->open());
    // Channel 1 keeps the collection's 19 bytes; channels 2 and 3 with 31 and 4094 appear only
    // because of the option.
    EXPECT_EQ(device->report_lengths(), (std::map<int, int>{{1, 19}, {2, 31}, {3, 4094}}));
    // One more than the largest listed length, 4094.
    EXPECT_EQ(device->max_report_length(), 4095u);
    // Three separate bits are expected with long reports on; the short-report wheel in the next
    // case gives only 1.
    EXPECT_EQ(device->report_kinds(), 2u | 8u | 16u);
    device->close();
}

TEST_F(Win32DeviceTest, SecondOpenKeepsTheHandleAndCacheIdFollowsTheParent) {
    // Usage 1 with report id 0x10 and 6 payload bytes, the short-report layout.
    auto collection = FakeHidCollection::vxp(kWheelPath, kVendor, kProduct, 1, 0x10, 6);
    collection.parent_instance_id = L"USB\\VID_2E4B&PID_1A01\\SERIAL";
    auto device = wheel(collection);
    ASSERT_TRUE(device && device->open());
    // A second open of an open device reuses its handle: the fake counts exactly one open handle
    // afterwards.
    ASSERT_TRUE(device->open());
    EXPECT_EQ(system_->open_handles(kWheelPath), 1);
    EXPECT_EQ(device->report_kinds(), 1u);
    // report_kinds gives 1 while device_report_kinds gives 3 for the same collection; the case
    // pins both values.
    EXPECT_EQ(device->device_report_kinds(), 3u);
    // The cache id is the parent instance id lower-cased: L"USB\\VID_2E4B&PID_1A01\\SERIAL"
    // becomes "usb\\vid_2e4b&pid_1a01\\serial", with nothing taken from the HID path.
    EXPECT_EQ(device->cache_id(), "usb\\vid_2e4b&pid_1a01\\serial");
    device->close();
    // One close after two opens releases the single handle.
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
}

TEST_F(Win32DeviceTest, WritesArePaddedToTheirReportIdAndBoundedByTheCollection) {
    // The collection's one output report is id 0x11 with 19 payload bytes.
    Bytes padded(20, 0);
    // Expected bytes for the short case: the collection's id 0x11 first, the caller's payload 1..6
    // next, then zeros up to 20 bytes.
    padded[0] = 0x11;
    for (int i = 1; i < 7; ++i) {
        padded[i] = static_cast<std::uint8_t>(i);
    }
    // A report already 20 bytes long whose first byte 0x10 must still be rewritten to 0x11 on the
    // wire.
    Bytes full(20, 0x5A);
    full[0] = 0x10;
    Bytes full_written = full;
    full_written[0] = 0x11;
    struct Case {
        const char* what;
        Bytes report;
        ErrorCode code;
        std::optional<Bytes> written; // nothing: the device is not written
    };
    const Case cases[] = {
        {"short report padded", {0x10, 1, 2, 3, 4, 5, 6}, ErrorCode::Success, padded},
        {"exactly the report's length keeps its id set", full, ErrorCode::Success, full_written},
        {"longer than the collection", Bytes(21, 1), ErrorCode::WriteExceedsCollectionSize, {}},
        {"empty", {}, ErrorCode::WriteTooShort, {}},
    };
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    auto remote = system_->endpoint(kWheelPath);
    ASSERT_TRUE(remote);
    // All cases share one open device; a case that must not write checks that the far end stays
    // empty for 20 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(code_of(device->write_async(c.report, false, portix::DeviceInterface::Primary)),
                  c.code);
        if (c.written) {
            // Without a time-out read_output waits for the written report to arrive.
            auto written = remote->read_output();
            ASSERT_TRUE(written);
            EXPECT_EQ(*written, *c.written);
        } else {
            EXPECT_FALSE(remote->read_output(std::chrono::milliseconds(20)));
        }
    }
    device->close();
}

TEST_F(Win32DeviceTest, BlockingWritesNeedAReadThreadOtherThanTheCaller) {
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    // With no subscriber to reads there is no read thread yet, so a blocking write is refused at
    // once.
    EXPECT_EQ(code_of(device->write_async({0x11, 1}, true, portix::DeviceInterface::Primary)),
              ErrorCode::CannotPerformWriteWithoutReadThreadRunning);
    ReadLog log;
    std::promise<ErrorCode> on_reader;
    // Through the immediate executor the hook runs on the read thread itself, so its blocking
    // write comes from the thread that would have to deliver that write's answer.
    log.hook = [&](const std::vector<portix::Byte>&) {
        on_reader.set_value(
            code_of(device->write_async({0x11, 2}, true, portix::DeviceInterface::Primary)));
    };
    log.subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareDevice::Read>>(device),
                  portix::immediate_executor());
    // One 20-byte input with id 0x11 makes the read thread call the hook once.
    ASSERT_TRUE(wheel_end(*system_)->send_input(Bytes(20, 0x11)));
    auto answered = on_reader.get_future();
    if (answered.wait_for(ffbtest::kWaitLimit) != std::future_status::ready) {
        // The read thread may still run the hook, which uses this test's locals.
        ffbtest::end_stuck_test("the blocking write asked on the read thread did not answer");
    }
    EXPECT_EQ(answered.get(), ErrorCode::CannotPerformBlockingWriteOnReadThread);
    // Cleared before the next blocking write, so a further read cannot call set_value again on the
    // promise already satisfied.
    log.hook = nullptr;
    // From the test thread, with a read thread now running, the same kind of blocking write
    // succeeds.
    EXPECT_EQ(code_of(device->write_async({0x11, 3}, true, portix::DeviceInterface::Primary)),
              ErrorCode::Success);
    device->close();
}

TEST_F(Win32DeviceTest, ReadsArriveAndARemovedDeviceStaysClosed) {
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    ReadLog log;
    // Both subscriptions are made before open so the read and the disconnect both reach this log.
    log.subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareDevice::Read>>(device),
                  portix::immediate_executor());
    log.subscribe(
        std::shared_ptr<portix::Producer<portix::IIHardwareDevice::FastDisconnect>>(device),
        portix::immediate_executor());
    ASSERT_TRUE(device->open());
    auto remote = system_->endpoint(kWheelPath);
    ASSERT_TRUE(remote);
    Bytes report(20, 0);
    report[0] = 0x11;
    // Byte 5 is marked so the delivered report can be matched byte for byte.
    report[5] = 0x42;
    ASSERT_TRUE(remote->send_input(report));
    // Waiting for the first read before disconnecting keeps its entry first in the log.
    ASSERT_TRUE(log.wait_for(1));
    remote->disconnect();
    // The disconnect yields two more entries: a read with a nonzero error and length 0, then the
    // fast disconnect, in that order.
    ASSERT_TRUE(log.wait_for(3));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"read 0 20 1", "read 1167 0 1", "fast disconnect"}));
    EXPECT_EQ(log.reports()[0], report);
    // Once removed the device stays closed: a later open fails with DeviceRemoved.
    EXPECT_FALSE(device->open());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::DeviceRemoved);
    // The handle only counts as released after close.
    device->close();
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
}

TEST_F(Win32DeviceTest, ClosedAndReleasedFromItsOwnReadThread) {
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    // Observes when the last reference goes without keeping the device alive.
    std::weak_ptr<portix::Win32Device> weak = device;
    ReadLog log;
    std::shared_ptr<portix::Win32Device> held = device;
    // The hook closes the device and drops its only remaining reference from the read thread;
    // checking `held` first makes it act on the first report only.
    log.hook = [&](const std::vector<portix::Byte>&) {
        if (held) {
            held->close();
            held.reset(); // the last reference goes on the read thread
        }
    };
    log.subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareDevice::Read>>(device),
                  portix::immediate_executor());
    ASSERT_TRUE(device->open());
    auto remote = system_->endpoint(kWheelPath);
    ASSERT_TRUE(remote);
    // After this reset `held` is the sole owner, so its reset in the hook destroys the device on
    // the read thread.
    device.reset();
    ASSERT_TRUE(remote->send_input(Bytes(20, 0x11)));
    ASSERT_TRUE(log.wait_for(1));
    // The read loop lets go of the device as its last act.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polled for up to ten seconds of real time, since the destruction happens on the read thread
    // after the log entry is made.
    while (!weak.expired() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    // The remote end sees the pipe closed: nothing reads any more.
    EXPECT_FALSE(remote->send_input(Bytes(20, 0x11)) && log.wait_for(2) && log.texts().size() > 1);
}

TEST_F(Win32DeviceTest, WriteErrorsAreReportedOncePerErrorFromOnePlace) {
    auto clock = std::make_shared<FakeTimerClock>();
    auto device = open_wheel_on(clock);
    ASSERT_TRUE(device);
    // Only the next 40 writes fail, one per loop iteration below, all with the same system error.
    system_->fail_writes(ERROR_GEN_FAILURE, 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(code_of(device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary)),
                  ErrorCode::WriteError);
    }
    // One waiting entry for the one error, due after the delay.
    ASSERT_TRUE(clock->wait_for_waiter(10'000 * 1'000'000LL));
    // Nothing is reported before the fake clock reaches the due time.
    EXPECT_TRUE(host_->sentry_events().empty());
    // Moving the fake time to the due point releases the report, which then runs on another
    // thread, hence the polling loop.
    clock->set_ms(10'000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host_->sentry_events().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto events = host_->sentry_events();
    // Forty failures with one error give exactly one event.
    ASSERT_EQ(events.size(), 1u);
    // The pid and the system error are printed in hex, the error padded to eight digits;
    // ERROR_GEN_FAILURE is 0x1F.
    EXPECT_EQ(events[0].text, "Device pid 0x1A01 write error 0x0000001F");
    EXPECT_EQ(events[0].severity, 3);
    EXPECT_EQ(events[0].category, 2);
    EXPECT_TRUE(events[0].flagged);
    device->close();
}

// A host that lets go of the device it was handed while a write error of that
// device is reported, as a manager released by its application during the
// report takes its devices with it.
class ReleasingHost : public ffbtest::FakeDeviceManager {
public:
    // Gives the host what becomes the last reference to the device.
    void hand_over(std::shared_ptr<portix::Win32Device> device) {
        std::lock_guard lock(held_mutex_);
        held_ = std::move(device);
    }
    void sentry_event(int severity, int category, std::string text, bool flagged) override {
        // The event is recorded first; the device is then moved out under the lock and released
        // after it, so its destruction runs without held_mutex_ held and on the thread that
        // delivered the report. released_ is set afterwards, which a std::promise allows only
        // once, so one host serves one report.
        FakeDeviceManager::sentry_event(severity, category, std::move(text), flagged);
        std::shared_ptr<portix::Win32Device> last;
        {
            std::lock_guard lock(held_mutex_);
            last = std::move(held_);
        }
        last.reset();
        released_.set_value();
    }
    // A std::promise hands out its future once; a second call throws future_error.
    std::future<void> released() { return released_.get_future(); }

private:
    std::mutex held_mutex_; // guards held_
    std::shared_ptr<portix::Win32Device> held_;
    std::promise<void> released_;
};

TEST_F(Win32DeviceTest, DeviceReleasedByItsOwnWriteErrorReportIsDestroyedOnTheReportingThread) {
    auto host = std::make_shared<ReleasingHost>();
    // Installed before open_wheel_on makes the bus, so the bus reports to this host.
    host_ = host;
    auto clock = std::make_shared<FakeTimerClock>();
    auto device = open_wheel_on(clock);
    ASSERT_TRUE(device);
    system_->fail_writes(ERROR_GEN_FAILURE, 1);
    EXPECT_EQ(code_of(device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary)),
              ErrorCode::WriteError);
    // The single failure's report now waits on the fake clock.
    ASSERT_TRUE(clock->wait_for_waiter(10'000 * 1'000'000LL));
    std::weak_ptr<portix::Win32Device> weak = device;
    auto released = host->released();
    // From here the test keeps only `weak`; the host holds the device's last reference.
    host->hand_over(std::move(device));
    // The report's thread destroys the device, and with it the reporter that
    // runs that thread: it must not wait for itself.
    clock->set_ms(10'000);
    // Ready only if the reporting thread, having destroyed the device, went on to set the promise.
    ASSERT_EQ(released.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    // Exactly one event, recorded before the release.
    ASSERT_EQ(host->sentry_events().size(), 1u);
    EXPECT_EQ(host->sentry_events()[0].text, "Device pid 0x1A01 write error 0x0000001F");
}

} // namespace

namespace {

TEST_F(Win32DeviceTest, ResponderAnswersTheFurtherChannelsWithoutTheDevice) {
    // Long reports on, so the secondary channel exists.
    host_->set_config_value(portix::ConfigItem::LongReports, true);
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    ReadLog log;
    log.subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareDevice::Read>>(device),
                  portix::immediate_executor());
    ASSERT_TRUE(device->open());
    // A 32-byte request on the secondary channel; its bytes are given as they stand.
    Bytes request(32, 0);
    request[0] = 0x13;
    request[1] = 0xFF;
    request[2] = 0x01;
    request[3] = 0x1A;
    request[4] = 0xC0;
    request[5] = 0x03;
    // The write succeeds without reaching the wheel; the answer arrives as a read.
    EXPECT_EQ(code_of(device->write_async(request, false, portix::DeviceInterface::Secondary)),
              ErrorCode::Success);
    ASSERT_TRUE(log.wait_for(1));
    // The answer is 14 bytes with no error, logged under channel 2.
    EXPECT_EQ(log.texts()[0], "read 0 14 2");
    ASSERT_GE(log.reports()[0].size(), 6u);
    // Byte 5 of the answer carries the 0x03 written at byte 5 of the request.
    EXPECT_EQ(log.reports()[0][5], 0x03);
    // Nothing reached the device.
    EXPECT_FALSE(wheel_end(*system_)->read_output(std::chrono::milliseconds(20)));
    device->close();
}

} // namespace

namespace {

TEST_F(Win32DeviceTest, PendingWriteCompletesOrTimesOutAndIsCancelled) {
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    // Five seconds, long enough that the held write is completed by the test before any time-out.
    device->set_write_wait_ms(5000);
    system_->hold_writes(1);
    auto completed = device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary);
    ASSERT_EQ(system_->held_writes(), 1);
    // Finishing the held write lets the first future succeed.
    ASSERT_TRUE(system_->complete_held_write());
    EXPECT_EQ(code_of(std::move(completed)), ErrorCode::Success);

    // Twenty milliseconds: each of the next two held writes times out.
    device->set_write_wait_ms(20);
    system_->hold_writes(2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(code_of(device->write_async({0x11, 2}, false, portix::DeviceInterface::Primary)),
                  ErrorCode::WriteTimeout);
    }
    // Both were cancelled; the time-out is reported once per device.
    EXPECT_EQ(system_->held_writes(), 0);
    auto events = host_->sentry_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Device pid 0x1A01 write timeout");
    device->close();
}

TEST_F(Win32DeviceTest, RemovalEndsAPendingWriteAsRemoved) {
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    // Shorter than the default, so a write the removal left pending fails
    // the test as a time-out soon.
    device->set_write_wait_ms(5000);
    system_->hold_writes(1);
    auto held = device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary);
    // Waits until the write is actually pending before the unplug, so the removal meets a write in
    // flight.
    ASSERT_TRUE(system_->wait_for_write_waiter());
    // The bus lets go of the handle; the write the wheel never finished ends
    // with it instead of after the whole write wait.
    system_->unplug(kWheelPath);
    // DeviceRemoved, not WriteTimeout: the removal ends the wait.
    EXPECT_EQ(code_of(std::move(held)), ErrorCode::DeviceRemoved);
    EXPECT_EQ(system_->held_writes(), 0);
    device->close();
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    // The close must not cancel or close the handle the bus already closed:
    // on Windows its number may by then name another object.
    EXPECT_EQ(system_->calls_on_closed_handles(), 0);
}

TEST_F(Win32DeviceTest, WriteRacingARemovalIsNotIssuedOnTheClosedHandle) {
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    system_->hold_writes(1);
    // The query-remove of an orderly removal comes after the write found its
    // handle still watched and before it is issued: the bus lets go of the
    // handle while the device still has its number.
    system_->before_next_event([this] {
        // Every watched handle gets a query-remove, so the bus lets go of each handle it watches
        // for this device.
        for (const auto& [note, file] : system_->handle_notifications()) {
            system_->send_handle_event(DBT_DEVICEQUERYREMOVE, note, file);
        }
    });
    // The write comes back as DeviceRemoved instead of being issued on the released handle.
    EXPECT_EQ(code_of(device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary)),
              ErrorCode::DeviceRemoved);
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    EXPECT_EQ(system_->held_writes(), 0);
    device->close();
    // Neither the write nor the close named the closed handle: on Windows its
    // number may by then name another object.
    EXPECT_EQ(system_->calls_on_closed_handles(), 0);
}

TEST_F(Win32DeviceTest, CloseFailsWritesStillWaitingForCompletion) {
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    system_->hold_writes(1);
    auto held = device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary);
    // Closes while the fake still holds the write.
    device->close();
    // Cancelled by the close; its bytes and OVERLAPPED lived until the system let go.
    EXPECT_NE(code_of(std::move(held)), ErrorCode::Success);
    EXPECT_EQ(system_->held_writes(), 0);
}

TEST_F(Win32DeviceTest, CloseLetsGoAtOnceOfAWriteThatFailedBeforeItsCompletionRan) {
    // A write that failed at once has nothing the system could still finish.
    // When a close stops the write queue before that write's completion ran,
    // waiting for its event as if the write were pending held the close (and
    // so a removal) up for the whole write wait and left the event open.
    portix::Win32Device::forget_cancel_timeout_report();
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    // Counted after the device exists but before open, so open and close together must leave the
    // count unchanged.
    const int handles_before = system_->handles_open();
    ASSERT_TRUE(device->open());
    device->set_write_wait_ms(5000);
    // A held write keeps the write queue's one worker busy, so the next
    // write's completion is still queued when the close comes.
    system_->hold_writes(1);
    auto held = device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary);
    ASSERT_TRUE(system_->wait_for_write_waiter());
    // The next write fails at once with ERROR_DEVICE_NOT_CONNECTED, while its completion waits
    // behind the held write.
    system_->fail_writes(ERROR_DEVICE_NOT_CONNECTED, 1);
    auto failed = device->write_async({0x11, 2}, false, portix::DeviceInterface::Primary);
    // Close meets one write pending and one that failed but whose completion has not run.
    device->close();
    EXPECT_NE(code_of(std::move(held)), ErrorCode::Success);
    EXPECT_NE(code_of(std::move(failed)), ErrorCode::Success);
    EXPECT_EQ(system_->held_writes(), 0);
    EXPECT_TRUE(host_->sentry_events().empty()) << "a cancel time-out was reported";
    EXPECT_EQ(system_->calls_on_closed_handles(), 0);
    EXPECT_EQ(system_->handles_open(), handles_before);
}

TEST_F(Win32DeviceTest, ClosesFromSeveralThreadsReleaseEachHandleOnce) {
    // A removal wakes every user of the device and each closes it. A handle
    // released twice may by then be another write's event or file: that
    // write could then neither finish nor be cancelled.
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    // Baseline taken before the first of the 50 opens.
    const int handles_before = system_->handles_open();
    constexpr int kClosers = 4;
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(device->open());
        std::atomic<int> ready{0};
        // emplace_back on a deque never moves existing elements, so each BoundedThread is built in
        // place even if it cannot be moved.
        std::deque<BoundedThread> closers;
        for (int i = 0; i < kClosers; ++i) {
            closers.emplace_back(
                [&] {
                    // Each closer spins until all four have started, so the four close() calls
                    // begin as close together as possible.
                    ready.fetch_add(1);
                    while (ready.load() < kClosers) {
                        std::this_thread::yield();
                    }
                    device->close();
                },
                "a closer");
        }
        for (auto& closer : closers) {
            // All closers finish before the next round reopens the device.
            closer.join();
        }
    }
    EXPECT_EQ(system_->calls_on_closed_handles(), 0);
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    EXPECT_EQ(system_->handles_open(), handles_before);
}

} // namespace

namespace {

TEST_F(Win32DeviceTest, BluetoothLeCollectionsTakeTheirIdsFromThePath) {
    // Each tail carries the ids after "vid&" and "pid&"; in the first case "pid&1a01" gives
    // product 0x1A01.
    struct Case {
        const char* what;
        const wchar_t* tail;
        std::uint16_t version;
        ErrorCode expected;
        std::uint16_t product;
    } cases[] = {
        {"maker's ids in the path", L"}_dev_vid&022e4b_pid&1a01_rev&0001", 0, ErrorCode::Success,
         0x1A01},
        // Without ids, the VXP page is not taken from a collection.
        {"another vendor, no attributes at all", L"}_dev_vid&02fffe_pid&1a01_rev&0001", 0,
         ErrorCode::NonVendorUsagePage, 0},
        {"another vendor with a version", L"}_dev_vid&02fffe_pid&1a01_rev&0001", 3,
         ErrorCode::NotNorvaneVendorId, 0},
        {"not hexadecimal", L"}_dev_vid&022e4b_pid&zz01_rev&0001", 0, ErrorCode::NonVendorUsagePage,
         0},
        {"cut short", L"}_dev_vid&022e4b_pid&1a", 0, ErrorCode::NonVendorUsagePage, 0},
    };
    make_bus()->devices();
    int n = 0;
    for (const auto& c : cases) {
        const std::wstring path =
            L"\\\\?\\hid#{00001812-0000-1000-8000-00805f9b34fb}" + std::to_wstring(n++) + c.tail;
        // The collection itself reports vendor 0 and product 0, so any id must come from the path.
        auto collection = FakeHidCollection::vxp(path, 0, 0);
        // The version separates the two other-vendor cases: with 0 the open is rejected for its
        // usage page, with 3 for its vendor id.
        collection.version = c.version;
        system_->add(collection);
        portix::Win32Device device(bus_, system_, portix::wide_to_lower_utf8(path.c_str()), 0, 3);
        const bool opened = device.open();
        EXPECT_EQ(opened ? ErrorCode::Success : portix::last_error_status().code, c.expected)
            << c.what;
        // product_id stays 0 when the open fails.
        EXPECT_EQ(device.product_id(), c.product) << c.what;
        device.close();
    }
}

TEST_F(Win32DeviceTest, AbsentDeviceIsAnnouncedUnpluggedByItsBus) {
    ffbtest::windows::PlugLog log;
    auto device = standard_wheel();
    ASSERT_TRUE(device);
    // Subscribed to the bus, not the device: the unplug is announced by the bus.
    log.subscribe(bus_, portix::immediate_executor());
    EXPECT_TRUE(device->is_present());
    system_->set_present(kWheelPath, false);
    // After the fake marks the path absent, is_present answers false and the bus announces one
    // unplug, logged as the kind "u".
    EXPECT_FALSE(device->is_present());
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_EQ(log.kinds(), "u");
    EXPECT_EQ(log.events()[0].id, kWheelId);
}

TEST_F(Win32DeviceTest, MissingHidLibraryIsADynamicLinkErrorAndIsRetried) {
    system_->add(FakeHidCollection::vxp(kWheelPath, kVendor, kProduct));
    // Set before make_bus, so the first enumeration meets the missing library.
    system_->fail_hid_library(true);
    make_bus();
    // The failed enumeration yields no devices and leaves DynamicLinkError as the last error.
    EXPECT_TRUE(bus_->devices().empty());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::DynamicLinkError);
    system_->fail_hid_library(false);
    // The failure is not remembered: enumerating again once the library loads finds the wheel.
    EXPECT_EQ(bus_->devices().size(), 1u);
}

} // namespace

namespace {

// A collection of a listed device that carries connection state: its
// registers answer through 14-byte feature reports.
class RegisterTest : public Win32DeviceTest {
protected:
    void SetUp() override {
        // The wheel's vendor, product, usage page 0xFF00 and usage 1 are listed with
        // connection_flag set, in records_ before any case builds the bus.
        Win32DeviceTest::SetUp();
        portix::ArbalestDeviceEntry entry;
        entry.vendor_id = kVendor;
        entry.product_id = kProduct;
        entry.usage_page = 0xFF00;
        entry.usage = 1;
        entry.connection_flag = 1;
        records_.push_back(entry);
    }
    FakeHidCollection flagged(std::uint16_t feature_length = 14) {
        // Builds the short-report wheel with a feature report of `feature_length` bytes. Every set
        // is recorded and the 14-byte reply always starts with 0xF0; when `answer` is true byte 1
        // is 1 and byte 10 is the low byte of register_value (1 by default), otherwise the rest
        // stays zero.
        auto c = FakeHidCollection::vxp(kWheelPath, kVendor, kProduct, 1);
        c.feature_length = feature_length;
        c.on_set_feature = [this](const std::vector<std::uint8_t>& set) {
            sets.push_back(set);
            std::vector<std::uint8_t> reply(14, 0);
            reply[0] = 0xF0;
            if (answer) {
                reply[1] = 1;
                reply[10] = static_cast<std::uint8_t>(register_value);
            }
            return reply;
        };
        return c;
    }
    std::vector<std::vector<std::uint8_t>> sets; // written under the fake's lock
    bool answer = true;
    // Only its low byte reaches the reply.
    std::uint32_t register_value = 1;
};

TEST_F(RegisterTest, ConnectedIsReadFromRegister45) {
    auto device = wheel(flagged());
    ASSERT_TRUE(device);
    // The listed entry gives the device protocol family 2.
    EXPECT_EQ(device->protocol_family(), 2);
    EXPECT_TRUE(device->is_connected());
    ASSERT_FALSE(sets.empty());
    // The last set is the query; it names register 45 at index 6.
    const auto& query = sets.back();
    EXPECT_EQ(query,
              (std::vector<std::uint8_t>{0xF0, 0, 0x08, 0x1A, 4, 0x40, 45, 0, 0, 0, 0, 0, 0, 0}));
    // The next is_connected asks the register again rather than keeping the earlier answer, so it
    // turns false as soon as the value is 0.
    register_value = 0;
    EXPECT_FALSE(device->is_connected());
    device->close();
}

TEST_F(RegisterTest, HardwareResetSetsTheResetRegister) {
    auto device = wheel(flagged());
    ASSERT_TRUE(device && device->hardware_reset());
    ASSERT_FALSE(sets.empty());
    // The reset's bytes are compared whole, as they stand.
    EXPECT_EQ(sets.back(), (std::vector<std::uint8_t>{0xF0, 0, 0x08, 0x40, 3, 0x40, 0, 0, 0, 0x20,
                                                      20, 0, 0, 0}));
    device->close();
}

TEST_F(RegisterTest, ExchangeGivesUpAfterTenUnansweredReads) {
    answer = false;
    auto device = wheel(flagged());
    ASSERT_TRUE(device);
    // Counted after wheel(), so feature reads made while the bus built the device are left out.
    const int before = system_->get_feature_calls(kWheelPath);
    EXPECT_FALSE(device->is_connected());
    // Notices (set) and register 45 (query): ten reads each.
    EXPECT_EQ(system_->get_feature_calls(kWheelPath) - before, 20);
    device->close();
}

TEST_F(RegisterTest, FeatureReportTooShortForTheExchangeIsNotUsed) {
    auto device = wheel(flagged(8));
    ASSERT_TRUE(device);
    // With an 8-byte feature report the device never starts an exchange: no set at all, and not
    // one get-feature call even during enumeration.
    EXPECT_FALSE(device->is_connected());
    EXPECT_TRUE(sets.empty());
    EXPECT_EQ(system_->get_feature_calls(kWheelPath), 0);
    device->close();
}

TEST_F(RegisterTest, InputReportsAreCutToTheLengthTheirReportIdDeclares) {
    // Report id 0x10 declares 6 payload bytes, 0x11 19; the collection reads 20.
    auto collection = flagged();
    collection.output_values = {FakeHidCollection::value(0x10, 6, 8),
                                FakeHidCollection::value(0x11, 19, 8)};
    auto device = wheel(collection);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->protocol_family(), 2);
    // Byte 0 is the id and byte i is 0x40 + i, so a cut report shows exactly where it ends.
    const auto report = [](std::uint8_t id, std::size_t length) {
        Bytes bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i == 0 ? id : 0x40 + i);
        }
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes sent;
        Bytes delivered;
    };
    // Id 0x10 sent as 20 bytes arrives as 7, the id plus 6; shorter reports, full-length 0x11
    // reports and ids the collection does not declare pass unchanged.
    const Case cases[] = {
        {"cut to the id and 6 bytes", report(0x10, 20), report(0x10, 7)},
        {"shorter than declared kept", report(0x10, 5), report(0x10, 5)},
        {"declared full length kept", report(0x11, 20), report(0x11, 20)},
        {"undeclared id kept", report(0x12, 20), report(0x12, 20)},
    };
    ReadLog log;
    log.subscribe(std::shared_ptr<portix::Producer<portix::IIHardwareDevice::Read>>(device),
                  portix::immediate_executor());
    ASSERT_TRUE(device->open());
    auto remote = system_->endpoint(kWheelPath);
    ASSERT_TRUE(remote);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(remote->send_input(cases[i].sent));
        // Each case waits for its own entry, so entry i belongs to case i.
        ASSERT_TRUE(log.wait_for(i + 1));
        EXPECT_EQ(log.reports()[i], cases[i].delivered);
        // The length in the log text must match the delivered size.
        EXPECT_EQ(log.texts()[i], "read 0 " + std::to_string(cases[i].delivered.size()) + " 1");
    }
    device->close();
}

} // namespace

namespace {

// The far end of `path` once the device has opened it (or empty after a while).
std::shared_ptr<ffbtest::windows::FakeHidEndpoint>
opened_endpoint(ffbtest::windows::FakeWin32System& system, const std::wstring& path) {
    // Polls every millisecond for up to ten seconds; the endpoint appears only once the device has
    // opened the path.
    std::shared_ptr<ffbtest::windows::FakeHidEndpoint> remote;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(remote = system.endpoint(path)) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return remote;
}

// The vendor probe as the device writes it.
Bytes vendor_probe() {
    // Given as it stands; the device must write exactly these 20 bytes.
    Bytes probe(20, 0);
    probe[0] = 0x11;
    probe[1] = 0xFF;
    probe[2] = 0x02;
    probe[3] = 0x0F;
    return probe;
}

// A maker's answer to the probe, naming product 0x1A05.
Bytes vendor_probe_answer() {
    // Echoes the probe with three bytes added at 10..12; bytes 11 and 12 give the product 0x1A05,
    // high byte first.
    Bytes answer = vendor_probe();
    answer[10] = 0x02;
    answer[11] = 0x1A;
    answer[12] = 0x05;
    return answer;
}

TEST_F(Win32DeviceTest, CollectionWithoutAttributesIsIdentifiedByTheVendorProbe) {
    make_bus()->devices();
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answered" : "silent");
        const std::wstring path = answers ? L"\\\\?\\hid#probe#1" : L"\\\\?\\hid#probe#2";
        // Vendor and product 0 on page 0xFF43, so only the probe can identify the collection.
        system_->add(FakeHidCollection::vxp(path, 0, 0, 0x0202, 0x11, 19, 0xFF43));
        auto device = std::make_shared<portix::Win32Device>(
            bus_, system_, portix::wide_to_lower_utf8(path.c_str()), 0, 0);
        // The answered case may wait ten seconds; the silent one gives up after 50 ms.
        device->set_probe_wait_ms(answers ? 10000 : 50);
        // The open blocks until the answer comes or the probe wait ends, so it runs in the
        // background while this thread plays the far end.
        auto opened = ffbtest::call_in_background("the open", [&] {
            return device->open() ? ErrorCode::Success : portix::last_error_status().code;
        });
        auto remote = opened_endpoint(*system_, path);
        ASSERT_TRUE(remote);
        // The probe must be the first output the device writes.
        auto probe = remote->read_output();
        ASSERT_TRUE(probe);
        EXPECT_EQ(*probe, vendor_probe());
        if (answers) {
            ASSERT_TRUE(remote->send_input(vendor_probe_answer()));
        }
        // A silent collection is rejected with NotVxpUsageCode once the 50 ms pass.
        EXPECT_EQ(opened.get(), answers ? ErrorCode::Success : ErrorCode::NotVxpUsageCode);
        if (answers) {
            EXPECT_EQ(device->product_id(), 0x1A05);
            device->close();
            // Identified once: a later open does not ask again.
            ASSERT_TRUE(device->open());
            EXPECT_FALSE(present(system_->endpoint(path), "the far end of the probed collection")
                             ->read_output(std::chrono::milliseconds(20)));
        }
        device->close();
        EXPECT_EQ(system_->open_handles(path), 0);
    }
}

// A collection without attributes whose open runs on a thread of its own.
class VendorProbeTest : public Win32DeviceTest {
protected:
    struct Probe {
        std::shared_ptr<portix::Win32Device> device;
        std::unique_ptr<BoundedCall<ErrorCode>> opened;
        // Null when the probe was not written.
        std::shared_ptr<ffbtest::windows::FakeHidEndpoint> remote;
    };
    // Starts opening a new collection at `path`; returns once its probe is written.
    Probe probing(const std::wstring& path, std::uint32_t probe_wait_ms) {
        // The same attribute-less collection as in the case above.
        system_->add(FakeHidCollection::vxp(path, 0, 0, 0x0202, 0x11, 19, 0xFF43));
        Probe probe;
        probe.device = std::make_shared<portix::Win32Device>(
            bus_, system_, portix::wide_to_lower_utf8(path.c_str()), 0, 0);
        probe.device->set_probe_wait_ms(probe_wait_ms);
        // The open runs on its own bounded thread, which holds its own reference to the device.
        probe.opened = std::make_unique<BoundedCall<ErrorCode>>(
            [device = probe.device] {
                return device->open() ? ErrorCode::Success : portix::last_error_status().code;
            },
            "the open");
        probe.remote = opened_endpoint(*system_, path);
        // The endpoint is kept only if the probe was read from it, so a null remote means no probe
        // arrived within read_output's wait.
        if (probe.remote && !probe.remote->read_output()) {
            probe.remote.reset();
        }
        return probe;
    }
};

TEST_F(VendorProbeTest, RemovalDuringTheProbeEndsTheOpenAtOnceAsARemoval) {
    struct Case {
        const char* what;
        std::function<void(const std::wstring&)> remove;
    };
    const Case cases[] = {
        // The pipe is disconnected (reads fail as on a removed device), then
        // the bus closes the handle.
        {"unplugged", [this](const std::wstring& path) { system_->unplug(path); }},
        // The read fails as on a removed device before any notice comes.
        {"read failed as removed",
         [this](const std::wstring& path) {
             present(system_->endpoint(path), "the far end of the probed collection")->disconnect();
         }},
        // The device stays connected: only the bus's close ends the read.
        {"handle closed by the bus on the removal's notice",
         [this](const std::wstring&) {
             for (const auto& [note, file] : system_->handle_notifications()) {
                 system_->send_handle_event(DBT_DEVICEQUERYREMOVE, note, file);
             }
         }},
    };
    make_bus()->devices();
    int n = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = L"\\\\?\\hid#probe#" + std::to_wstring(n++);
        // Far beyond the bound below: only the end of reading can end the probe's wait in time.
        auto probe = probing(path, 8000);
        ASSERT_TRUE(probe.remote) << "the probe was not written";
        c.remove(path);
        // Four seconds against an 8000 ms probe wait: only the removal can end the open this soon.
        EXPECT_TRUE(probe.opened->returns_within(std::chrono::seconds(4)))
            << "the probe waited out its limit";
        EXPECT_EQ(probe.opened->get(), ErrorCode::DeviceRemoved);
        // The removal leaves no handle open.
        EXPECT_EQ(system_->open_handles(path), 0);
    }
}

TEST_F(VendorProbeTest, ReadErrorThatReadingGoesOnPastLeavesTheProbeWaitingForItsAnswer) {
    struct Case {
        const char* what;
        DWORD error;
    } cases[] = {
        {"general failure", ERROR_GEN_FAILURE},
        {"aborted while the bus still holds the handle", ERROR_OPERATION_ABORTED},
    };
    // A 20-byte report with id 0x11 that is not the answer.
    Bytes other(20, 0);
    other[0] = 0x11;
    make_bus()->devices();
    int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = probing(L"\\\\?\\hid#probe#" + std::to_wstring(n++), 10000);
        ASSERT_TRUE(probe.remote) << "the probe was not written";
        // One read fails before the answer is read, whether the read pending
        // now takes the other report or the failed one comes first.
        system_->fail_reads(c.error, 1);
        ASSERT_TRUE(probe.remote->send_input(other));
        ASSERT_TRUE(probe.remote->send_input(vendor_probe_answer()));
        // The failed read does not end the probe: the answer that follows still identifies product
        // 0x1A05.
        EXPECT_EQ(probe.opened->get(), ErrorCode::Success);
        EXPECT_EQ(probe.device->product_id(), 0x1A05);
        probe.device->close();
    }
}

} // namespace

namespace {

TEST_F(Win32DeviceTest, WriteTheSystemKeepsAfterCancellationStaysAliveAndIsReported) {
    // The report goes out once a day per process: an earlier test may have made it.
    portix::Win32Device::forget_cancel_timeout_report();
    auto device = standard_wheel();
    ASSERT_TRUE(device && device->open());
    // Twenty milliseconds, so the held write times out quickly.
    device->set_write_wait_ms(20);
    system_->hold_writes(1);
    // Cancels are ignored, so the write stays pending with the system after its time-out.
    system_->ignore_cancels(true);
    EXPECT_EQ(code_of(device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary)),
              ErrorCode::WriteTimeout);
    // Still the system's: its OVERLAPPED and bytes are kept, not freed.
    ASSERT_EQ(system_->held_writes(), 1);
    auto events = host_->sentry_events();
    // Two events: the write time-out, then the cancel time-out with category 4; the status in its
    // text is compared as it stands.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "Device pid 0x1A01 write timeout");
    EXPECT_EQ(events[1].text, "Device pid 0x1A01 cancel timeout 0x00000103");
    EXPECT_EQ(events[1].category, 4);
    // A second one the same day is kept too, but not reported again.
    system_->hold_writes(1);
    // The second write times out the same way and is kept, but adds no event.
    EXPECT_EQ(code_of(device->write_async({0x11, 2}, false, portix::DeviceInterface::Primary)),
              ErrorCode::WriteTimeout);
    ASSERT_EQ(system_->held_writes(), 2);
    EXPECT_EQ(host_->sentry_events().size(), 2u);
    // The system finishes them late; the kept OVERLAPPEDs take the completions.
    system_->ignore_cancels(false);
    EXPECT_TRUE(system_->complete_held_write());
    EXPECT_TRUE(system_->complete_held_write());
    device->close();
}

} // namespace

namespace {

TEST_F(Win32DeviceTest, WriteBuffersRestInTheBusForAMinuteBeforeReuse) {
    auto clock = std::make_shared<FakeTimerClock>();
    auto device = open_wheel_on(clock);
    ASSERT_TRUE(device);
    // The bus's shared cooldown state; resting_count counts buffers waiting out their rest.
    const auto& state = bus_->cooldown_state();
    // Polls for up to ten seconds of real time until exactly `count` buffers rest.
    const auto rested = [&](std::size_t count) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state->resting_count() != count && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return state->resting_count() == count;
    };
    EXPECT_EQ(code_of(device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary)),
              ErrorCode::Success);
    // After the first write its buffer rests: one.
    ASSERT_TRUE(rested(1));

    // Within the minute a write takes a fresh buffer; the used one keeps resting.
    system_->hold_writes(1);
    auto second = device->write_async({0x11, 2}, false, portix::DeviceInterface::Primary);
    // While the second write is held the count is still one, so the resting buffer was not taken.
    EXPECT_EQ(state->resting_count(), 1u);
    ASSERT_TRUE(system_->complete_held_write());
    EXPECT_EQ(code_of(std::move(second)), ErrorCode::Success);
    // Both buffers now rest.
    ASSERT_TRUE(rested(2));

    // A minute later the oldest is used again.
    clock->advance_ms(60'001);
    system_->hold_writes(1);
    auto third = device->write_async({0x11, 3}, false, portix::DeviceInterface::Primary);
    // One while the third write is held: a resting buffer was taken.
    EXPECT_EQ(state->resting_count(), 1u);
    ASSERT_TRUE(system_->complete_held_write());
    EXPECT_EQ(code_of(std::move(third)), ErrorCode::Success);
    ASSERT_TRUE(rested(2));
    // None of these writes reports anything.
    EXPECT_TRUE(host_->sentry_events().empty());
    device->close();
}

TEST_F(Win32DeviceTest, SlowWriteIsReportedOncePerDevice) {
    auto clock = std::make_shared<FakeTimerClock>();
    auto device = open_wheel_on(clock);
    ASSERT_TRUE(device);
    for (int i = 0; i < 2; ++i) {
        system_->hold_writes(1);
        auto write = device->write_async({0x11, 1}, false, portix::DeviceInterface::Primary);
        // The write must be pending before the fake time moves, so its measured duration spans the
        // 1500 ms.
        ASSERT_TRUE(system_->wait_for_write_waiter());
        clock->advance_ms(1500);
        ASSERT_TRUE(system_->complete_held_write());
        EXPECT_EQ(code_of(std::move(write)), ErrorCode::Success);
    }
    auto events = host_->sentry_events();
    // Two slow writes give one event, carrying the fake duration in milliseconds and not flagged.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Device pid 0x1A01 slow write 1500 ms");
    EXPECT_FALSE(events[0].flagged);
    device->close();
}

} // namespace
