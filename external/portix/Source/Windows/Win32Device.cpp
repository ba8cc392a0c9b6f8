/*
 * Drives one HID collection, opened by its interface path through IWin32System. open() opens the
 * file for overlapped I/O, probes the collection once (attributes, capabilities, classification,
 * report bit lengths), registers a handle notification with the bus, and may start the read thread
 * or a vendor probe. Each read thread runs read_loop on a ReadContext it shares with the device
 * and delivers reports through deliver_read to the Read, Write, Connect and FastDisconnect
 * subscribers. raw_write issues WriteFile on the caller's thread, waits for completion in a
 * write_queue_ job, then cancels timed-out writes and parks unfinished ones in one process-wide
 * list. close() swaps out the write queue, stops the read thread, cancels I/O and hands the handle
 * back to the bus.
 */
#include "Windows/Win32Device.hpp"

#include "Windows/DeviceTree.hpp"
#include "Windows/LocalResponder.hpp"
#include "Windows/ProductTable.hpp"
#include "Windows/Win32Bus.hpp"
#include "Windows/Win32Strings.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "core/thread_name.hpp"

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <system_error>

namespace portix {
namespace {

// Pause after a read that produced no bytes; the wait on the stop event ends it early when close()
// sets that event.
constexpr DWORD kReadPauseMs = 100;
// A pending write that completes after more than a second is reported as slow, once per device
// under key 1.
constexpr std::int64_t kSlowWriteUs = 1'000'000;
// Parked cancellations younger than 60 s are never released by sweep(), even if the system has
// finished with them.
constexpr std::int64_t kSweepAfterNs = 60LL * 1'000'000'000;
// One day: sweep() releases an entry this old even if it is still pending, and the cancel-timeout
// report is sent at most once per such span.
constexpr std::int64_t kDayNs = 24LL * 3600 * 1'000'000'000;
// Delay in milliseconds given to the WriteErrorReporter together with the bus clock.
constexpr std::int64_t kWriteErrorDelayMs = 10000;
// Byte size given to HidD_GetProductString; with 2-byte wchar_t the buffer holds 126 characters
// plus one extra element kept for the terminator.
constexpr ULONG kProductStringBytes = 252;

// Steady-clock nanoseconds used to age parked cancellations; it does not use the bus's TimerClock,
// so it counts real time.
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Upper-case hex padded with zeros to `digits` places, e.g. hex(0x1A, 4) gives "001A"; 16 chars
// hold the 8 digits used for error codes plus the terminator.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof(text), "%0*X", digits, value);
    return text;
}

// Frees the preparsed data of one open however it ends.
class PreparsedData {
public:
    // The system reference is kept because the same object that filled the pointer must free it.
    explicit PreparsedData(IWin32System& system) : system_(system) {}
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;
    ~PreparsedData() {
        if (data_ != nullptr) {
            system_.HidD_FreePreparsedData(data_);
        }
    }
    // HidD_GetPreparsedData writes the pointer through this address; get() then reads it, and the
    // destructor frees it on every return path of probe_collection.
    PHIDP_PREPARSED_DATA* out() { return &data_; }
    PHIDP_PREPARSED_DATA get() const { return data_; }

private:
    IWin32System& system_;
    PHIDP_PREPARSED_DATA data_ = nullptr;
};

// Writes the system has not finished after their cancellation: their
// OVERLAPPED and bytes stay alive here until it has (or a day has passed).
struct PendingCancellations {
    // The shared pointers keep the OVERLAPPED, the written bytes and the system object alive while
    // the system may still complete the write into them.
    struct Entry {
        std::shared_ptr<OVERLAPPED> overlapped;
        std::shared_ptr<std::vector<Byte>> report;
        std::shared_ptr<IWin32System> system;
        std::int64_t added_ns;
    };
    std::mutex list_mutex; // guards entries and last_report_ns
    std::deque<Entry> entries;
    // Zero means no cancel timeout has been reported yet in this process.
    std::int64_t last_report_ns = 0;

    // Entries are appended with the time they are parked, so the front is the oldest. The walk
    // stops at the first entry to keep, so later entries wait behind it: an entry 90 s old still
    // STATUS_PENDING stops the sweep, while one 25 h old is dropped whatever its state.
    void sweep() {
        std::lock_guard lock(list_mutex);
        const std::int64_t now = steady_ns();
        while (!entries.empty()) {
            const Entry& oldest = entries.front();
            if (now - oldest.added_ns <= kSweepAfterNs) {
                return;
            }
            if (now - oldest.added_ns <= kDayNs && oldest.overlapped->Internal == STATUS_PENDING) {
                return;
            }
            // The event was left open when the write was parked; it is closed here, and pop_front
            // releases the buffers.
            oldest.system->CloseHandle(oldest.overlapped->hEvent);
            entries.pop_front();
        }
    }
};

// A function-local static: one list for the whole process, built on first use and shared by every
// device's write continuations.
PendingCancellations& pending_cancellations() {
    static PendingCancellations list;
    return list;
}

} // namespace

// Everything one read thread touches, shared with the device so the thread can keep running after
// close() detaches it or the device is destroyed.
struct Win32Device::ReadContext {
    std::shared_ptr<IWin32System> system;
    HANDLE file = INVALID_HANDLE_VALUE;
    HDEVNOTIFY notification = nullptr;
    HANDLE stop_event = nullptr;
    HANDLE read_event = nullptr;
    // Its hEvent is read_event; read_loop reuses this one OVERLAPPED for every read.
    OVERLAPPED overlapped{};
    DWORD input_length = 0;
    std::uint16_t product_id = 0;
    // running is cleared by close(); finished is set when read_loop exits, and write_async refuses
    // blocking writes once either says the thread is gone.
    std::atomic<bool> running{true};
    std::atomic<bool> finished{false};
    std::mutex start_mutex; // guards started and thread_id
    std::condition_variable start_condition;
    bool started = false;
    std::thread::id thread_id;

    // Runs when the last owner, the thread or the device, drops the context, so the events outlive
    // any wait on them.
    ~ReadContext() {
        for (HANDLE event : {stop_event, read_event}) {
            if (event != nullptr) {
                system->CloseHandle(event);
            }
        }
    }
};

// One write, shared by the completion job and its continuation; it copies the file, system, wait
// time and product id so the continuation works without the device.
struct Win32Device::WriteInFlight {
    std::shared_ptr<std::vector<Byte>> report;
    std::shared_ptr<OVERLAPPED> overlapped;
    BOOL result = FALSE;
    DWORD error = 0;
    // Bus power change count when the write was issued; the error reporter only counts a failure
    // if the count has not changed since.
    unsigned power_count = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint32_t wait_ms = 0;
    std::shared_ptr<IWin32System> system;
    std::uint16_t product_id = 0;
    std::weak_ptr<Win32Bus> bus;
};

// Without a bus no job queue is set, the reporter gets a null clock and the local responder stays
// off; the DEVINST argument is not used.
Win32Device::Win32Device(std::shared_ptr<Win32Bus> bus, std::shared_ptr<IWin32System> system,
                         std::string path, DEVINST, int connection_type)
    : connection_type_(connection_type), bus_(bus), system_(std::move(system)),
      path_(std::move(path)), write_queue_("device write jobs", 0, 1, 1) {
    std::shared_ptr<TimerClock> clock;
    if (bus) {
        responder_enabled_ = bus->option_17();
        set_job_queue(bus->job_queue());
        clock = bus->clock();
    }
    error_reporter_ = std::make_unique<WriteErrorReporter>(
        clock, kWriteErrorDelayMs,
        [this](unsigned power_count) {
            // A write error still counts only if the bus exists, no power change happened since
            // the write was issued, and the device has not been removed.
            auto owner = bus_.lock();
            return owner && owner->power_change_count() == power_count && !removed_.load();
        },
        [this](std::uint32_t error) {
            // The error is sent to the host as 8 hex digits, e.g. 0x0000001F, after the product id
            // text.
            auto owner = bus_.lock();
            auto host = owner ? owner->device_host().lock() : nullptr;
            if (host) {
                host->sentry_event(3, 2, pid_text() + " write error 0x" + hex(error, 8), true);
            }
        });
}

// destroying_ goes first so the read thread stops delivering and open() refuses; the reporter,
// whose callbacks capture this, is released before close() and the queue stop.
Win32Device::~Win32Device() {
    destroying_.store(true);
    error_reporter_.reset();
    close();
    write_queue_.stop();
}

std::weak_ptr<IHardwareBus> Win32Device::bus() {
    // Empty when the bus has already gone.
    return bus_.lock();
}

std::uint16_t Win32Device::product_id() {
    // The raw product_id_ stays as read; only the value given to callers passes through the
    // product table.
    return product_table::reported_product_id(product_id_);
}

future<std::string> Win32Device::name_async() {
    return make_ready_future(name_);
}

std::map<int, int> Win32Device::report_lengths() {
    // Longest report in bytes per device interface channel, as filled by register_report.
    return longest_report_;
}

std::string Win32Device::pid_text() const {
    return "Device pid 0x" + hex(product_id_, 4);
}

// ---- opening ----

void Win32Device::fail_open(ErrorCode code, const char* detail, std::uint32_t sys) {
    // The code is set after close() so the caller reads it from a device that is fully closed.
    close();
    set_last_error(code, detail, sys);
}

// Open and probed, or false with the last error set; a destroying device fails without setting a
// code.
bool Win32Device::open() {
    if (removed_.load()) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    if (destroying_.load()) {
        return false;
    }
    // An open device is reused only while the bus still holds the notification for this very
    // handle; otherwise it is closed and opened anew.
    if (open_.load()) {
        auto bus = bus_.lock();
        if (notification_ != nullptr && bus && bus->has_handle_notification(notification_, file_)) {
            return true;
        }
        close();
    }
    if (path_.empty()) {
        set_last_error_code(ErrorCode::DevicePathEmpty);
        return false;
    }
    auto wide = utf8_to_wide_buffer(path_);
    // Overlapped mode is needed because reads and writes wait on per-operation events and can be
    // cancelled.
    file_ = system_->CreateFileW(wide.data(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        set_last_error(ErrorCode::FailedToOpenDevice, "CreateFile failed", system_->GetLastError());
        return false;
    }
    // Marked open before probing so that fail_open's close() resets the state on any probe
    // failure.
    open_.store(true);
    // The probe runs once per device; probed_ is set only when every check passed, so a failed
    // probe is repeated on the next open.
    if (!probed_ && !probe_collection()) {
        return false;
    }
    // An auto-reset event whose presence write_async requires as a sign of a finished open.
    open_marker_ = system_->CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto bus = bus_.lock();
    if (!bus) {
        fail_open(ErrorCode::ShuttingDown, nullptr, 0);
        return false;
    }
    // A null notification means the bus refused; its error is kept across close() and set again
    // for the caller.
    notification_ = bus->register_handle_notification(file_);
    if (notification_ == nullptr) {
        const ErrorStatus kept = last_error_status();
        close();
        set_last_error(kept.code, kept.detail, kept.sys);
        return false;
    }
    // A read subscriber that arrived while the device was closed gets its thread now.
    if (read_wanted_.load()) {
        start_read_thread();
    }
    // Still no vendor id after the attributes and the path: the collection is accepted only if it
    // answers the vendor probe.
    if (vendor_id_ == 0) {
        return vendor_probe();
    }
    return true;
}

// Accepts only a 20-byte report with the same first four bytes the probe sends and one of the two
// low bits of byte 10 set; bytes 11 and 12 give the product id high byte first, e.g. 0x12, 0x34
// gives 0x1234.
void Win32Device::ProbeReader::onRead(std::vector<Byte> report, unsigned, unsigned,
                                      DeviceInterface) {
    if (report.size() != 20 || report[0] != 0x11 || report[1] != 0xFF || report[2] != 0x02 ||
        report[3] != 0x0F || (report[10] & 0x03) == 0) {
        return;
    }
    // Written under probe_mutex_ so the wait_for in vendor_probe sees vendor_id_ change and wakes.
    std::lock_guard lock(device_.probe_mutex_);
    device_.product_id_ = static_cast<std::uint16_t>(report[11] << 8 | report[12]);
    device_.vendor_id_ = product_table::kVendorId;
    device_.probe_condition_.notify_all();
}

// The read thread must run before the probe is written so the answer is not missed.
bool Win32Device::vendor_probe() {
    // A collection without attributes is asked who made it: a maker's
    // device answers the probe with its product id.
    start_read_thread();
    // The immediate executor runs onRead directly on the read thread that delivers the report.
    Producer<Read>::subscribe(&probe_reader_, immediate_executor());
    std::vector<Byte> probe(20, 0);
    probe[0] = 0x11;
    probe[1] = 0xFF;
    probe[2] = 0x02;
    probe[3] = 0x0F;
    bool written = false;
    try {
        // Waits for the write to complete; any exception from it counts as not written and skips
        // the wait.
        raw_write(std::make_shared<std::vector<Byte>>(probe), DeviceInterface::Primary).get();
        written = true;
    } catch (const std::exception&) {
        written = false;
    }
    bool answered = false;
    if (written) {
        std::unique_lock lock(probe_mutex_);
        // Waits up to probe_wait_ms_ for onRead to set a vendor id; a timeout leaves answered
        // false.
        answered = probe_condition_.wait_for(lock, std::chrono::milliseconds(probe_wait_ms_),
                                             [&] { return vendor_id_ != 0; });
    }
    // Removed in both outcomes so later reads no longer reach the probe reader.
    Producer<Read>::unsubscribe(&probe_reader_);
    if (!answered) {
        fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
        return false;
    }
    return true;
}

bool Win32Device::probe_collection() {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof(attributes);
    if (!system_->HidD_GetAttributes(file_, &attributes)) {
        fail_open(ErrorCode::CannotGetHidAttributes, nullptr, system_->GetLastError());
        return false;
    }
    vendor_id_ = attributes.VendorID;
    product_id_ = attributes.ProductID;
    version_ = attributes.VersionNumber;
    correct_bluetooth_le_ids();

    auto bus = bus_.lock();
    bool listed = false;
    // A record lists the device only on an exact vendor and product match with both ids nonzero,
    // unlike the wildcard match below.
    if (bus && vendor_id_ != 0 && product_id_ != 0) {
        for (const auto& record : bus->arbalest_device_records()) {
            listed = listed || (record.connection_type == 0 && record.vendor_id == vendor_id_ &&
                                record.product_id == product_id_);
        }
    }
    // A collection whose attributes are all zero is let through here; the vendor probe decides
    // about it later in open().
    const bool all_zero = vendor_id_ == 0 && product_id_ == 0 && version_ == 0;
    if (vendor_id_ != product_table::kVendorId && !all_zero && !listed) {
        fail_open(ErrorCode::NotNorvaneVendorId, nullptr, vendor_id_);
        return false;
    }

    // Freed on every return below by the destructor.
    PreparsedData preparsed(*system_);
    if (!system_->HidD_GetPreparsedData(file_, preparsed.out()) || preparsed.get() == nullptr) {
        fail_open(ErrorCode::CannotGetPreparsedData, nullptr, system_->GetLastError());
        return false;
    }
    HIDP_CAPS caps{};
    const NTSTATUS status = system_->HidP_GetCaps(preparsed.get(), &caps);
    // A negative NTSTATUS is a failure.
    if (status < 0) {
        fail_open(ErrorCode::CannotGetHidCaps, nullptr, static_cast<std::uint32_t>(status));
        return false;
    }
    // These lengths bound every write and read later; zero input length means no read thread is
    // ever started.
    input_length_ = caps.InputReportByteLength;
    output_length_ = caps.OutputReportByteLength;
    feature_length_ = caps.FeatureReportByteLength;
    usage_ = caps.Usage;
    usage_page_ = caps.UsagePage;

    // First matching record wins: a zero vendor or product id in the record matches any, while
    // usage page and usage must be equal; no match is tried without a vendor id.
    const ArbalestDeviceEntry* match = nullptr;
    if (bus && vendor_id_ != 0) {
        for (const auto& record : bus->arbalest_device_records()) {
            if (record.connection_type == 0 &&
                (record.vendor_id == 0 || record.vendor_id == vendor_id_) &&
                (record.product_id == 0 || record.product_id == product_id_) &&
                record.usage_page == usage_page_ && record.usage == usage_) {
                match = &record;
                break;
            }
        }
    }
    // classify() reports its own failure through fail_open.
    if (!classify(match)) {
        return false;
    }

    // Counts and lengths of the capabilities come from the device.
    const unsigned output_items = caps.NumberOutputValueCaps + caps.NumberOutputButtonCaps;
    const unsigned input_items = caps.NumberInputButtonCaps + caps.NumberInputValueCaps;
    // Collections without the connection flag must have one value or button item each way.
    // Channels 2 and 3, set by classify, may lack one side: one output item, no input items,
    // output length 20 and input length 0 fits there.
    if (entry_.connection_flag != 1) {
        const int channel = device_interface_.load();
        bool fits = false;
        if (channel == 2 || channel == 3) {
            fits = output_items <= 1 && input_items <= 1 && output_items + input_items >= 1 &&
                   (input_length_ == 0 || output_length_ == 0 || input_length_ == output_length_);
        } else {
            fits = output_items == 1 && input_items == 1 && input_length_ == output_length_;
        }
        if (!fits) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
    }
    // The tables start empty; add_bits sums into them per report id.
    output_report_bits_.clear();
    feature_report_bits_.clear();

    // A zero count skips the call; the system may return fewer caps than asked, and the vector is
    // cut to that number.
    auto value_caps = [&](HIDP_REPORT_TYPE type, USHORT count, std::vector<HIDP_VALUE_CAPS>& out) {
        out.assign(count, HIDP_VALUE_CAPS{});
        USHORT length = count;
        if (count != 0 &&
            system_->HidP_GetValueCaps(type, out.data(), &length, preparsed.get()) < 0) {
            return false;
        }
        out.resize(std::min<USHORT>(length, count));
        return true;
    };
    std::vector<HIDP_VALUE_CAPS> outputs;
    std::vector<HIDP_VALUE_CAPS> features;
    std::vector<HIDP_BUTTON_CAPS> buttons(caps.NumberOutputButtonCaps);
    USHORT button_count = caps.NumberOutputButtonCaps;
    if (!value_caps(HidP_Output, caps.NumberOutputValueCaps, outputs) ||
        !value_caps(HidP_Feature, caps.NumberFeatureValueCaps, features) ||
        (button_count != 0 && system_->HidP_GetButtonCaps(HidP_Output, buttons.data(),
                                                          &button_count, preparsed.get()) < 0)) {
        fail_open(ErrorCode::CannotGetHidCaps, nullptr, system_->GetLastError());
        return false;
    }
    buttons.resize(std::min<USHORT>(button_count, caps.NumberOutputButtonCaps));

    // A report's payload, as the device describes it, must fit the report
    // length it gives: writes are padded to that size and reads cut to it.
    auto add_bits = [](std::map<int, int>& table, int id, std::uint64_t bits,
                       std::uint64_t report_length) {
        // Bits of all caps with the same report id are summed; their bytes rounded up plus one for
        // the report id must fit the report length. 19 bytes (152 bits) fit a 20-byte report; 160
        // bits need 21 and fail, and a zero length fails always.
        const std::uint64_t total = static_cast<std::uint64_t>(table[id]) + bits;
        if (report_length == 0 || (total + 7) / 8 + 1 > report_length) {
            return false;
        }
        table[id] = static_cast<int>(total);
        return true;
    };
    bool first = true;
    for (const auto& value : outputs) {
        // With no vendor id, the first output cap, value or button, must use report id 0x11.
        if (vendor_id_ == 0 && first && value.ReportID != 0x11) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        first = false;
        const std::uint64_t bits = std::uint64_t{value.ReportCount} * value.BitSize;
        if (!add_bits(output_report_bits_, value.ReportID, bits, output_length_)) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        // Registered after each cap with the running total, so the longest report covers the whole
        // sum.
        register_report(value.ReportID, output_report_bits_[value.ReportID]);
    }
    // Feature caps are checked against the feature length but not registered as reports.
    for (const auto& value : features) {
        const std::uint64_t bits = std::uint64_t{value.ReportCount} * value.BitSize;
        if (!add_bits(feature_report_bits_, value.ReportID, bits, caps.FeatureReportByteLength)) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
    }
    for (const auto& button : buttons) {
        if (vendor_id_ == 0 && first && button.ReportID != 0x11) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        first = false;
        if (output_length_ == 0) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        // A button cap claims the whole output report, replacing any value total: an output length
        // of 20 gives 152 bits, i.e. 19 bytes.
        output_report_bits_[button.ReportID] = (output_length_ - 1) * 8;
        register_report(button.ReportID, output_report_bits_[button.ReportID]);
    }

    if (entry_.connection_flag == 1) {
        // Flagged collections pass only for these three page and usage pairs; the last also needs
        // an output report longer than 20 bytes.
        const bool accepted = (usage_page_ == 0xFF00 && usage_ == 1) ||
                              (usage_page_ == 0xFF03 && usage_ == 2) ||
                              (usage_page_ == 0xFF03 && usage_ == 1 && output_length_ > 20);
        if (!accepted) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
    }
    // 127 elements; the last is forced to zero so the name ends even when the device fills all 252
    // bytes.
    std::vector<wchar_t> product(kProductStringBytes / sizeof(wchar_t) + 1, L'\0');
    if (system_->HidD_GetProductString(file_, product.data(), kProductStringBytes)) {
        product.back() = L'\0';
        name_ = wide_to_utf8(product.data());
    }
    probed_ = true;
    // A collection carrying fewer report kinds than its device takes the parent node's id, so
    // cache_id() gives every collection of one device the same id.
    if (device_report_kinds() != report_kinds() && sibling_id_.empty()) {
        sibling_id_ = parent_id_of_interface_path(*system_, path_);
    }
    return true;
}

void Win32Device::correct_bluetooth_le_ids() {
    // Collections of Bluetooth LE devices report no attributes; their path
    // carries the ids: "...}_dev_vid&02" + vendor + "_pid&" + product.
    static constexpr char kMarker[] = "}_dev_vid&02";
    // Only when attributes gave no ids at all; the marker alone is 12 characters.
    if (vendor_id_ != 0 || product_id_ != 0 || path_.size() <= 11) {
        return;
    }
    const auto at = path_.find(kMarker);
    // The vendor digits sit at +12..+15, "_pid&" at +16..+20 and the product digits at +21..+24,
    // so the path must reach at least index at+24.
    if (at == std::string::npos || at + 25 >= path_.size()) {
        return;
    }
    // Reads four hex digits of either case; any other character leaves the ids untouched.
    auto hex4 = [this](std::size_t from, std::uint16_t& out) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + 4; ++i) {
            const char c = path_[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false; // not an id: no correction
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out = static_cast<std::uint16_t>(value);
        return true;
    };
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    // Taken only for the product table's vendor with a nonzero product id.
    if (hex4(at + 12, vendor) && hex4(at + 21, product) && vendor == product_table::kVendorId &&
        product != 0) {
        vendor_id_ = vendor;
        product_id_ = product;
    }
}

// A listed entry makes the collection protocol family 2. Otherwise a vendor with page 0xFF00 needs
// usage 1 or 2, and page 0xFF43 is checked below; any other page fails.
bool Win32Device::classify(const ArbalestDeviceEntry* entry) {
    if (entry != nullptr) {
        entry_ = *entry;
        protocol_family_ = 2;
        return true;
    }
    if (vendor_id_ != 0 && usage_page_ == 0xFF00) {
        if (usage_ != 1 && usage_ != 2) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        return true;
    }
    if (usage_page_ == 0xFF43) {
        const unsigned low = usage_ & 0xFF;
        const unsigned high = usage_ >> 8;
        // True when the low byte has exactly one bit set.
        const bool one_bit = low != 0 && (low & (low - 1)) == 0;
        // That bit must also be set in the high byte: 0x0F08 passes and selects channel 2, 0x0404
        // passes with the channel unchanged, 0x0308 fails.
        if (!one_bit || (high & low) == 0) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        if (low == 8) {
            device_interface_.store(2);
        } else if (low == 16) {
            device_interface_.store(3);
        }
        // Without a vendor id, only usage 0x0202 with 20-byte output reports is accepted.
        if (vendor_id_ == 0 && (usage_ != 0x0202 || output_length_ != 20)) {
            fail_open(ErrorCode::NotVxpUsageCode, nullptr, 0);
            return false;
        }
        return true;
    }
    fail_open(ErrorCode::NonVendorUsagePage, nullptr, 0);
    return false;
}

void Win32Device::register_report(int, int bits) {
    // Bits rounded up to bytes, e.g. 152 bits give 19; the longest per current channel is kept.
    const int length = (bits + 7) / 8;
    int& longest = longest_report_[device_interface_.load()];
    longest = std::max(longest, length);
    // With the responder on, a 19-byte report widens channels 2 and 3 and the output length, and
    // the added usage bits change what report_kinds and device_report_kinds return.
    if (responder_enabled_ && length == 19) {
        longest_report_[2] = std::max(longest_report_[2], 31);
        longest_report_[3] = std::max(longest_report_[3], 4094);
        output_length_ = 4095;
        usage_ = static_cast<std::uint16_t>(usage_ | 0x1818);
    }
}

// ---- register exchange ----

namespace {
// Every exchange sends and reads one 14-byte feature report.
constexpr ULONG kRegisterReportBytes = 14;
constexpr std::uint8_t kRegisterSet = 3;
constexpr std::uint8_t kRegisterQuery = 4;
// Up to this many answers are read before the exchange gives up.
constexpr int kRegisterReads = 10;
} // namespace

bool Win32Device::is_flag_collection(std::uint16_t page, std::uint16_t usage) const {
    return entry_.connection_flag == 1 && usage_page_ == page && usage_ == usage;
}

bool Win32Device::register_exchange(std::uint8_t unit, std::uint8_t operation,
                                    std::uint32_t address, std::uint32_t& value) {
    // The exchange uses 14-byte feature reports: a collection whose feature
    // report is shorter cannot carry them.
    if (feature_length_ < kRegisterReportBytes || file_ == INVALID_HANDLE_VALUE) {
        set_last_error_code(ErrorCode::WrongSize);
        return false;
    }
    std::vector<Byte> request{0xF0,
                              0x00,
                              0x08,
                              unit,
                              operation,
                              0x40,
                              static_cast<Byte>(address),
                              static_cast<Byte>(address >> 8),
                              static_cast<Byte>(address >> 16),
                              static_cast<Byte>(address >> 24),
                              static_cast<Byte>(value),
                              static_cast<Byte>(value >> 8),
                              static_cast<Byte>(value >> 16),
                              static_cast<Byte>(value >> 24)};
    const bool sent = system_->HidD_SetFeature(file_, request.data(), kRegisterReportBytes);
    const DWORD send_error = sent ? 0 : system_->GetLastError();
    // Write subscribers see the request whether or not it was sent.
    raise_write(request, sent ? ErrorCode::Success : ErrorCode::WriteError, send_error);
    if (!sent) {
        return false;
    }
    for (int read = 0; read < kRegisterReads; ++read) {
        std::vector<Byte> answer(kRegisterReportBytes, 0);
        // The first byte names the feature report to read.
        answer[0] = 0xF0;
        // A failed read ends the exchange at once; write subscribers see it as an empty read with
        // the system error.
        if (!system_->HidD_GetFeature(file_, answer.data(), kRegisterReportBytes)) {
            const DWORD error = system_->GetLastError();
            if (write_subscribed_.load()) {
                Producer<Write>::notify(
                    [error](Write* s) { s->onTrafficRead({}, ErrorCode::Success, error); },
                    "Win32Device::Write::onTrafficRead");
            }
            return false;
        }
        if (write_subscribed_.load()) {
            Producer<Write>::notify(
                [answer](Write* s) { s->onTrafficRead(answer, ErrorCode::Success, 0); },
                "Win32Device::Write::onTrafficRead");
        }
        // A nonzero byte 1 marks the answer; its value comes from bytes 10..13, low byte first.
        // Ten answers with a zero byte 1 end in false with no error code set.
        if (answer[1] != 0) {
            value = std::uint32_t{answer[10]} | std::uint32_t{answer[11]} << 8 |
                    std::uint32_t{answer[12]} << 16 | std::uint32_t{answer[13]} << 24;
            return true;
        }
    }
    return false;
}

bool Win32Device::query_register(std::uint8_t unit, std::uint32_t address, std::uint32_t& value) {
    // Cleared so the query carries a zero value.
    value = 0;
    return register_exchange(unit, kRegisterQuery, address, value);
}

bool Win32Device::set_register(std::uint8_t unit, std::uint32_t address, std::uint32_t value) {
    return register_exchange(unit, kRegisterSet, address, value);
}

// Once enabled, the register is only rewritten when a query succeeds and reads other than 1; the
// first call always writes it, and the result of that write is not checked.
void Win32Device::enable_connection_notices() {
    if (notices_enabled_.load()) {
        std::uint32_t value = 0;
        if (!query_register(0x40, 0x30000000, value) || value == 1) {
            return;
        }
    }
    notices_enabled_.store(true);
    set_register(0x40, 0x30000000, 1);
}

// Only the flagged 0xFF00/1 collection asks the device; every other collection counts as
// connected.
bool Win32Device::is_connected() {
    if (!is_flag_collection(0xFF00, 1)) {
        return true;
    }
    if (!open()) {
        return false;
    }
    enable_connection_notices();
    std::uint32_t value = 0;
    return query_register(0x1A, 45, value) && value == 1;
}

// Returns true once the device is open, whatever the register write returned.
bool Win32Device::hardware_reset() {
    if (!is_flag_collection(0xFF00, 1)) {
        return false;
    }
    if (!open()) {
        return false;
    }
    set_register(0x40, 0x20000000, 20);
    return true;
}

// Only for the flagged 0xFF03/2 collection; read_wanted_ makes later opens restart the thread, and
// clearing notices_enabled_ forces the register to be written again.
void Win32Device::on_subscribe(IIHardwareDevice::Connect*) {
    if (!is_flag_collection(0xFF03, 2) || !open()) {
        return;
    }
    read_wanted_.store(true);
    start_read_thread();
    notices_enabled_.store(false);
    enable_connection_notices();
}

void Win32Device::connection_notice(const std::vector<Byte>& report) {
    if (report.size() < 2) {
        return;
    }
    // Each queued notification holds the device alive until it runs.
    auto self = shared_from_this();
    // Byte 1 equal to 1 means connected; any other value sends a fast disconnect first, then
    // onDisconnect.
    if (report[1] == 1) {
        Producer<Connect>::notify([self](Connect* s) { s->onConnect(self); },
                                  "Win32Device::Connect::onConnect");
        return;
    }
    Producer<FastDisconnect>::notify([](FastDisconnect* s) { s->onFastDisconnect(); },
                                     "Win32Device::FastDisconnect::onFastDisconnect");
    Producer<Connect>::notify([self](Connect* s) { s->onDisconnect(self); },
                              "Win32Device::Connect::onDisconnect");
}

// ---- queries ----

unsigned Win32Device::report_kinds() {
    // A bit set of report kinds this collection carries; family 2 gives 1, 2 or 4, others the low
    // byte of the usage.
    if (protocol_family_ == 2) {
        if (entry_.connection_flag != 1) {
            return 1;
        }
        if (usage_page_ == 0xFF03 && usage_ == 2) {
            return 4;
        }
        return usage_page_ == 0xFF00 && usage_ == 1 ? 2 : 1;
    }
    return usage_ & 0xFF;
}

unsigned Win32Device::device_report_kinds() {
    if (protocol_family_ == 2) {
        // Flagged family 2 devices carry 7, the union of the 1, 2 and 4 their collections report.
        return entry_.connection_flag == 1 ? 7 : 1;
    }
    if (product_id_ == product_table::kLongReportsOnlyProductId) {
        return 2;
    }
    if (usage_page_ == 0xFF43) {
        return usage_ >> 8;
    }
    if (usage_page_ != 0xFF00) {
        return usage_ & 0xFF;
    }
    if (responder_enabled_) {
        return (usage_ >> 8) | 3u;
    }
    // Usage 1 or 2 on page 0xFF00 counts as kinds 1 and 2 together.
    return usage_ == 1 || usage_ == 2 ? 3u : usage_ & 0xFFu;
}

std::string Win32Device::cache_id() {
    // sibling_id_ is empty unless probe_collection found a narrower collection and read its parent
    // id.
    return device_report_kinds() == report_kinds() ? id() : sibling_id_;
}

bool Win32Device::is_present() {
    auto bus = bus_.lock();
    // No bus, or the bus still sees the path, counts as present; a closed device marks a presence
    // poke for the next read thread start.
    if (!bus || bus->is_path_present(path_)) {
        if (!open_.load()) {
            presence_poke_pending_ = true;
        }
        return true;
    }
    bus->request_presence_check(path_);
    return false;
}

// ---- subscriptions ----

void Win32Device::on_subscribe(IIHardwareDevice::Read*) {
    // Remembered so that open() starts the thread when the device is opened later.
    read_wanted_.store(true);
    if (open_.load()) {
        start_read_thread();
    }
}

void Win32Device::on_subscribe(IIHardwareDevice::Write*) {
    // Gates every Write notification, so no report copies are made without a subscriber.
    write_subscribed_.store(true);
}

void Win32Device::on_unsubscribe(IIHardwareDevice::Write*) {
    write_subscribed_.store(false);
}

// ---- reading ----

void Win32Device::start_read_thread() {
    // read_mutex_ is held until the new thread has started. Nothing happens without input reports,
    // after removal, when not open, or while a thread runs.
    std::unique_lock lock(read_mutex_);
    if (input_length_ == 0 || removed_.load() || file_ == INVALID_HANDLE_VALUE ||
        (read_context_ && read_context_->running.load())) {
        return;
    }
    if (presence_poke_pending_) {
        presence_poke_pending_ = false;
        // Only for a single nonzero output report id: one input report of that id is requested and
        // its result ignored.
        if (output_report_bits_.size() == 1 && output_report_bits_.begin()->first != 0) {
            std::vector<Byte> poke(input_length_, 0);
            poke[0] = static_cast<Byte>(output_report_bits_.begin()->first);
            system_->HidD_GetInputReport(file_, poke.data(), static_cast<ULONG>(poke.size()));
        }
    }
    // A joinable thread that is not running ended by itself; when this is that very thread, called
    // from a handler, it is detached since a thread cannot join itself.
    if (read_thread_.joinable()) {
        // An earlier thread that ended on its own.
        if (read_thread_.get_id() == std::this_thread::get_id()) {
            read_thread_.detach();
        } else {
            read_thread_.join();
        }
    }
    auto context = std::make_shared<ReadContext>();
    context->system = system_;
    context->file = file_;
    context->notification = notification_;
    // Manual reset: once set, the stop event stays set for every later wait in the loop.
    context->stop_event = system_->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context->read_event = system_->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context->overlapped.hEvent = context->read_event;
    context->input_length = input_length_;
    context->product_id = product_id_;
    read_context_ = context;
    // The thread gets a weak pointer, so the device can be destroyed while it runs; the context is
    // shared.
    read_thread_ = std::thread(&Win32Device::read_loop, weak_from_this(), context);
    std::unique_lock start(context->start_mutex);
    // Returns only after the thread has stored its id, which write_async compares against for
    // blocking writes.
    context->start_condition.wait(start, [&] { return context->started; });
}

void Win32Device::read_loop(std::weak_ptr<Win32Device> weak, std::shared_ptr<ReadContext> context) {
    char name[40];
    // The name shows the product id in four hex digits.
    std::snprintf(name, sizeof(name), "device 0x%04x read thread", context->product_id);
    set_thread_name(name);
    {
        std::lock_guard lock(context->start_mutex);
        context->thread_id = std::this_thread::get_id();
        context->started = true;
        context->start_condition.notify_all();
    }
    IWin32System& system = *context->system;
    std::vector<Byte> buffer;
    while (context->running.load()) {
        // The buffer is refilled to the full input length before each read.
        buffer.assign(context->input_length, 0);
        DWORD transferred = 0;
        BOOL ok = system.ReadFile(context->file, buffer.data(), context->input_length, nullptr,
                                  &context->overlapped);
        DWORD error = ok ? 0 : system.GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            HANDLE waits[2] = {context->stop_event, context->read_event};
            // Anything other than the read event, the stop event or a failed wait, cancels the
            // read.
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                // Stopped: the read is cancelled and finished before the
                // buffer and OVERLAPPED go.
                system.CancelIoEx(context->file, &context->overlapped);
                // The final TRUE waits until the cancellation finishes, so the system no longer
                // writes into the buffer.
                system.GetOverlappedResult(context->file, &context->overlapped, &transferred, TRUE);
                break;
            }
            ok = system.GetOverlappedResult(context->file, &context->overlapped, &transferred,
                                            FALSE);
            error = ok ? 0 : system.GetLastError();
        } else if (ok) {
            // A read that completed at once still needs its transferred count.
            system.GetOverlappedResult(context->file, &context->overlapped, &transferred, FALSE);
        }
        // A close during the wait drops the result undelivered.
        if (!context->running.load()) {
            break;
        }
        if (ok) {
            buffer.resize(std::min<DWORD>(transferred, context->input_length));
        } else {
            buffer.clear();
        }
        // Only ERROR_DEVICE_NOT_CONNECTED ends the loop as a removal; other errors deliver an
        // empty buffer and read on.
        const bool removed = !ok && error == ERROR_DEVICE_NOT_CONNECTED;
        const bool empty = buffer.empty();
        bool go_on = true;
        {
            // The device is locked only for delivery, so between reads the thread holds no strong
            // reference.
            auto device = weak.lock();
            if (!device || device->destroying_.load()) {
                break;
            }
            go_on = device->deliver_read(std::move(buffer), ok ? 0 : error, *context);
            // Releasing may destroy the device here; only the context is
            // used from now on.
        }
        if (removed || !go_on || !context->running.load()) {
            break;
        }
        // A failed or empty read pauses 100 ms before the next, unless the stop event is set, so
        // repeated errors do not spin.
        if (empty && ::WaitForSingleObject(context->stop_event, kReadPauseMs) == WAIT_OBJECT_0) {
            break;
        }
    }
    // Set on every exit path.
    context->finished.store(true);
}

bool Win32Device::deliver_read(std::vector<Byte> buffer, DWORD error, ReadContext& context) {
    const auto channel = static_cast<DeviceInterface>(device_interface_.load());
    if (error == ERROR_DEVICE_NOT_CONNECTED) {
        // Removal reaches every kind of subscriber, and false ends the read loop.
        removed_.store(true);
        if (write_subscribed_.load()) {
            Producer<Write>::notify(
                [](Write* s) {
                    s->onTrafficRead({}, ErrorCode::NotConnected, ERROR_DEVICE_NOT_CONNECTED);
                },
                "Win32Device::Write::onTrafficRead");
        }
        Producer<Read>::notify(
            [channel](Read* s) { s->onRead({}, ERROR_DEVICE_NOT_CONNECTED, 0, channel); },
            "Win32Device::Read::onRead");
        Producer<FastDisconnect>::notify([](FastDisconnect* s) { s->onFastDisconnect(); },
                                         "Win32Device::FastDisconnect::onFastDisconnect");
        return false;
    }
    // Family 2 reads are cut to the declared length of their report id: 152 bits allow 20 bytes;
    // unknown ids pass whole.
    if (protocol_family_ == 2 && !buffer.empty()) {
        auto it = output_report_bits_.find(buffer[0]);
        if (it != output_report_bits_.end()) {
            const std::size_t length = static_cast<std::size_t>((it->second + 7) / 8 + 1);
            if (buffer.size() > length) {
                buffer.resize(length);
            }
        }
    }
    if (write_subscribed_.load()) {
        Producer<Write>::notify(
            [buffer, error](Write* s) { s->onTrafficRead(buffer, ErrorCode::Success, error); },
            "Win32Device::Write::onTrafficRead");
    }
    // The flagged 0xFF03/2 collection turns reads into connection notices instead of Read events.
    if (is_flag_collection(0xFF03, 2)) {
        connection_notice(buffer);
    } else {
        const auto length = static_cast<unsigned>(buffer.size());
        Producer<Read>::notify([buffer, error, length,
                                channel](Read* s) { s->onRead(buffer, error, length, channel); },
                               "Win32Device::Read::onRead");
    }
    if (error == 0) {
        return true;
    }
    // A removal may have had the bus close the handle: reading on would use
    // a closed handle value that the system may already have given out again.
    auto bus = bus_.lock();
    return !bus || bus->has_handle_notification(context.notification, context.file);
}

// ---- closing ----

void Win32Device::close() {
    // Completions still waiting fail with job_queue_stopped and go through
    // the cancellation step; a running one is waited for.
    ::portix::job_queue old_writes("device write jobs", 0, 1, 1);
    // The old queue is a local, so it is torn down when close() returns, after the read thread and
    // handle work below.
    write_queue_.swap(old_writes);

    std::shared_ptr<ReadContext> context;
    std::thread thread;
    {
        // Taken out under the mutex so a later start_read_thread begins with no context and no
        // thread.
        std::lock_guard lock(read_mutex_);
        context = std::move(read_context_);
        thread = std::move(read_thread_);
    }
    if (context) {
        context->running.store(false);
        ::SetEvent(context->stop_event);
    }
    if (thread.joinable()) {
        try {
            if (thread.get_id() == std::this_thread::get_id()) {
                // Closed from an event handler on the read thread: the loop
                // ends when the handler returns, owning what it uses.
                thread.detach();
            } else {
                thread.join();
            }
        } catch (const std::system_error& e) {
            // A failed join or detach is written to the debugger output and not thrown.
            const std::string line = std::string("std::system_error: ") + __FILE__ + "(" +
                                     std::to_string(__LINE__) +
                                     ") code=" + e.code().category().name() + ":" +
                                     std::to_string(e.code().value()) + " what=" + e.what() + "\n";
            ::OutputDebugStringA(line.c_str());
        }
    }

    if (file_ != INVALID_HANDLE_VALUE) {
        // Writes still pending end now, so a completion that waits for one
        // does not hold the close up for the whole write wait.
        system_->CancelIoEx(file_, nullptr);
    }
    auto bus = bus_.lock();
    // A handle with a notification is given back to the bus; only an unregistered one is closed
    // here.
    if (notification_ != nullptr) {
        if (bus) {
            // The bus closes the handle unless a removal closed it already.
            bus->unregister_handle_notification(notification_, file_);
        }
    } else if (file_ != INVALID_HANDLE_VALUE) {
        system_->CloseHandle(file_);
    }
    file_ = INVALID_HANDLE_VALUE;
    notification_ = nullptr;
    if (open_marker_ != nullptr) {
        system_->CloseHandle(open_marker_);
        open_marker_ = nullptr;
    }
    // Cleared last, after the handles are reset.
    open_.store(false);
}

// ---- writing ----

future<void> Win32Device::refuse() {
    // Write subscribers see the refusal as an empty write with the last error, and the future
    // fails with the same status.
    const ErrorStatus status = last_error_status();
    raise_write({}, status.code, status.sys);
    return make_exceptional_future<void>(make_exception_ptr_from_status(status));
}

void Win32Device::raise_write(const std::vector<Byte>& report, ErrorCode code,
                              std::uint32_t error) {
    if (!write_subscribed_.load()) {
        return;
    }
    Producer<Write>::notify([report, code, error](Write* s) { s->onWrite(report, code, error); },
                            "Win32Device::Write::onWrite");
}

future<void> Win32Device::write_async(std::vector<Byte> report, bool blocking,
                                      DeviceInterface channel) {
    if (!open()) {
        return refuse();
    }
    if (file_ == INVALID_HANDLE_VALUE || open_marker_ == nullptr) {
        set_last_error_code(ErrorCode::InvalidDeviceHandle);
        return refuse();
    }
    if (report.empty()) {
        set_last_error_code(ErrorCode::WriteTooShort);
        return refuse();
    }
    // Report ids are walked in ascending order; the first whose length in bytes plus one holds the
    // report pads it with zeros to that length and puts the id in byte 0. With {5: 152 bits}, a
    // 7-byte report becomes 20 bytes starting with 5; with no fit it stays as given.
    for (const auto& [report_id, bits] : output_report_bits_) {
        const std::size_t length = static_cast<std::size_t>((bits + 7) / 8 + 1);
        if (length >= report.size()) {
            report.resize(length, 0);
            report[0] = static_cast<Byte>(report_id);
            break;
        }
    }
    // The padded size must still fit the collection's output report length.
    if (report.size() > output_length_) {
        set_last_error_code(ErrorCode::WriteExceedsCollectionSize);
        return refuse();
    }
    // A blocking write needs a live read thread and must not be made from that thread.
    if (blocking && input_length_ != 0) {
        std::shared_ptr<ReadContext> context;
        {
            std::lock_guard lock(read_mutex_);
            context = read_context_;
        }
        if (!context || !context->running.load() || context->finished.load()) {
            set_last_error_code(ErrorCode::CannotPerformWriteWithoutReadThreadRunning);
            return refuse();
        }
        std::thread::id reader;
        {
            std::lock_guard lock(context->start_mutex);
            reader = context->thread_id;
        }
        if (reader == std::this_thread::get_id()) {
            set_last_error_code(ErrorCode::CannotPerformBlockingWriteOnReadThread);
            return refuse();
        }
    }
    return raw_write(std::make_shared<std::vector<Byte>>(std::move(report)), channel);
}

future<void> Win32Device::raw_write(std::shared_ptr<std::vector<Byte>> report,
                                    DeviceInterface channel) {
    auto bus = bus_.lock();
    // With the responder on, secondary and tertiary writes never reach the device; the
    // LocalResponder's answer is delivered as if read, through the write queue.
    if (responder_enabled_ &&
        (channel == DeviceInterface::Secondary || channel == DeviceInterface::Tertiary)) {
        // Answered here, as the device would, through the write queue.
        auto answer = LocalResponder::shared().take(*report);
        if (!answer) {
            // No answer: the future completes with nothing written and nothing delivered.
            return make_ready_future();
        }
        std::weak_ptr<Win32Device> weak = weak_from_this();
        return write_queue_.async(
            [weak, answer = std::move(*answer), channel] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                if (self->write_subscribed_.load()) {
                    self->Producer<Write>::notify(
                        [answer](Write* s) { s->onTrafficRead(answer, ErrorCode::Success, 0); },
                        "Win32Device::Write::onTrafficRead");
                }
                const auto length = static_cast<unsigned>(answer.size());
                self->Producer<Read>::notify(
                    [answer, length, channel](Read* s) { s->onRead(answer, 0, length, channel); },
                    "Win32Device::Read::onRead");
            },
            "write completion");
    }
    auto write = std::make_shared<WriteInFlight>();
    // Zero when the bus is gone.
    write->power_count = bus ? bus->power_change_count() : 0;
    write->report = std::move(report);
    write->file = file_;
    write->wait_ms = write_wait_ms_;
    write->system = system_;
    write->product_id = product_id_;
    write->bus = bus_;
    write->overlapped = std::make_shared<OVERLAPPED>();
    // A manual-reset event per write, closed by complete_write, by the continuation, or by sweep()
    // once parked.
    write->overlapped->hEvent = system_->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The write is issued on the caller's thread; the queued job only waits for it.
    write->result =
        system_->WriteFile(file_, write->report->data(), static_cast<DWORD>(write->report->size()),
                           nullptr, write->overlapped.get());
    write->error = write->result ? 0 : system_->GetLastError();

    std::weak_ptr<Win32Device> weak = weak_from_this();
    auto completion = write_queue_.async(
        [weak, write]() -> ErrorStatus {
            auto self = weak.lock();
            if (!self) {
                return ErrorStatus(ErrorCode::DeviceRemoved);
            }
            return self->complete_write(write);
        },
        "write completion");
    // The continuation runs where the completion finishes, without another hop.
    completion.via(immediate_executor());
    return completion.then(
        [write](future<ErrorStatus> outcome) {
            // Every write's continuation first releases old parked cancellations.
            pending_cancellations().sweep();
            ErrorStatus status;
            std::exception_ptr failure;
            try {
                status = outcome.get();
            } catch (...) {
                failure = std::current_exception();
            }
            IWin32System& system = *write->system;
            HANDLE event = write->overlapped->hEvent;
            // A failure, e.g. the queue swapped out by close(), or a timeout leaves the event
            // open, so the write is settled here.
            if (failure || status.code == ErrorCode::WriteTimeout) {
                DWORD transferred = 0;
                if (system.WaitForSingleObject(event, 0) != WAIT_OBJECT_0) {
                    system.CancelIoEx(write->file, write->overlapped.get());
                    // After cancelling, the write gets another wait_ms; if it is still not done it
                    // is parked with its buffers and the event stays open.
                    if (system.WaitForSingleObject(event, write->wait_ms) != WAIT_OBJECT_0) {
                        auto& pending = pending_cancellations();
                        std::lock_guard lock(pending.list_mutex);
                        const std::int64_t now = steady_ns();
                        pending.entries.push_back(
                            {write->overlapped, write->report, write->system, now});
                        // Reported at most once a day in the whole process.
                        if (pending.last_report_ns == 0 || now - pending.last_report_ns > kDayNs) {
                            pending.last_report_ns = now;
                            auto owner = write->bus.lock();
                            auto host = owner ? owner->device_host().lock() : nullptr;
                            if (host) {
                                host->sentry_event(
                                    3, 4,
                                    "Device pid 0x" + hex(write->product_id, 4) +
                                        " cancel timeout 0x" +
                                        hex(static_cast<unsigned>(write->overlapped->Internal), 8),
                                    false);
                            }
                        }
                    } else {
                        system.GetOverlappedResult(write->file, write->overlapped.get(),
                                                   &transferred, FALSE);
                        system.CloseHandle(event);
                    }
                } else {
                    system.GetOverlappedResult(write->file, write->overlapped.get(), &transferred,
                                               FALSE);
                    system.CloseHandle(event);
                }
                // The original failure is passed on; otherwise the timeout becomes a
                // PortixExceptionWriteTimeout.
                if (failure) {
                    std::rethrow_exception(failure);
                }
                throw PortixExceptionWriteTimeout();
            }
            // Any other error is thrown as an exception; success ends normally.
            if (status.code != ErrorCode::Success) {
                std::rethrow_exception(make_exception_ptr_from_status(status));
            }
        },
        "write cancellation");
}

ErrorStatus Win32Device::complete_write(const std::shared_ptr<WriteInFlight>& write) {
    auto owner = bus_.lock();
    // Falls back to the steady clock when the bus is gone.
    const std::shared_ptr<TimerClock> clock = owner ? owner->clock() : TimerClock::steady();
    const std::int64_t start = clock->now_ns();
    IWin32System& system = *write->system;
    HANDLE event = write->overlapped->hEvent;
    bool timed_out = false;
    // Reset so the status read at the end reflects only this write.
    set_last_error_code(ErrorCode::Success);
    if (!write->result) {
        if (write->error == ERROR_IO_PENDING) {
            // A timeout leaves the event open for the continuation's cancellation.
            if (system.WaitForSingleObject(event, write->wait_ms) != WAIT_OBJECT_0) {
                set_last_error_code(ErrorCode::WriteTimeout);
                timed_out = true;
            } else {
                const std::int64_t elapsed_us = (clock->now_ns() - start) / 1000;
                if (elapsed_us > kSlowWriteUs) {
                    send_report_once(1, 3, 2,
                                     pid_text() + " slow write " +
                                         std::to_string(elapsed_us / 1000) + " ms",
                                     false);
                }
                DWORD transferred = 0;
                if (!system.GetOverlappedResult(write->file, write->overlapped.get(), &transferred,
                                                FALSE)) {
                    set_last_error(ErrorCode::WriteError, nullptr, system.GetLastError());
                }
            }
        } else {
            // An immediate failure other than ERROR_IO_PENDING is a write error with the error
            // captured at issue.
            set_last_error(ErrorCode::WriteError, nullptr, write->error);
        }
    }
    if (!timed_out) {
        system.CloseHandle(event);
    }
    const ErrorStatus status = last_error_status();
    if (status.code == ErrorCode::WriteError) {
        // The reporter gets the power count from issue time, so failures across a power change do
        // not count.
        error_reporter_->failed(status.sys, write->power_count);
    } else if (status.code == ErrorCode::WriteTimeout) {
        // Timeouts are reported once per device under key 0.
        send_report_once(0, 3, 2, pid_text() + " write timeout", false);
    }
    // Write subscribers see every completed write with its outcome.
    raise_write(*write->report, status.code, status.sys);
    return status;
}

void Win32Device::send_report_once(int key, int severity, int category, std::string text,
                                   bool flagged) {
    {
        std::lock_guard lock(reported_mutex_);
        // A key counts as sent once recorded, even when no host is there to receive it; the keys
        // belong to this device.
        if (reported_keys_.count(key) != 0) {
            return;
        }
        reported_keys_.insert(key);
    }
    auto bus = bus_.lock();
    auto host = bus ? bus->device_host().lock() : nullptr;
    if (host) {
        host->sentry_event(severity, category, std::move(text), flagged);
    }
}

} // namespace portix
