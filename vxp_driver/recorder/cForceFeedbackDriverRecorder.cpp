/*
 * Records force-feedback driver calls as comma-separated text lines, each stamped with the
 * milliseconds since construction or the last start, and hands them to an IRecorderLog in batches.
 * Each record method builds a Line through line(), which reads the start count under the mutex,
 * and append_line queues the finished text. A full queue, start, stop or destruction writes the
 * queue out. Start and stop keep the queue after a NoFolder result so the lines can be offered
 * again, but a full queue is cleared whatever the result. Counter, frequency, log and queue size
 * come from Parts; empty parts fall back to the performance counter and a RecorderLogFile.
 */
#include "vxp_driver/recorder/cForceFeedbackDriverRecorder.hpp"

#include "vxp_driver/directinput/Effect.hpp"
#include "vxp_driver/directinput/EffectKind.hpp"
#include "vxp_driver/directinput/TypeSpecificBlock.hpp"
#include "vxp_driver/recorder/RecorderLogFile.hpp"

#include <algorithm>

namespace Norv::ForceFeedback {
namespace {

std::int64_t performance_count() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

std::int64_t performance_frequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// The block the flags name, or zeros.
template <class T>
T block_or_zeros(const DIEFFECT& effect, bool has_block) {
    // When read_block yields no value, the fields read as zero, just as they do without the flag.
    return has_block ? DirectInput::read_block<T>(effect).value_or(T{}) : T{};
}

} // namespace

// Every line begins "name,time,"; each value added later brings its own trailing comma.
cForceFeedbackDriverRecorder::Line::Line(const char* name, std::uint32_t time_ms) : text_(name) {
    text_ += ',';
    *this << time_ms;
}

cForceFeedbackDriverRecorder::Line&
cForceFeedbackDriverRecorder::Line::operator<<(std::uint32_t value) {
    text_ += std::to_string(value);
    text_ += ',';
    return *this;
}

// Keeps the sign of negative values, which operator<< would turn into large unsigned numbers.
cForceFeedbackDriverRecorder::Line&
cForceFeedbackDriverRecorder::Line::signed_value(std::int32_t value) {
    text_ += std::to_string(value);
    text_ += ',';
    return *this;
}

// Adds the text as it stands, with no comma; the caller includes any separators.
cForceFeedbackDriverRecorder::Line& cForceFeedbackDriverRecorder::Line::text(const char* text) {
    text_ += text;
    return *this;
}

// The NUL becomes part of the returned string, so it travels with the line to the log.
std::string cForceFeedbackDriverRecorder::Line::finish() {
    text_ += '\0';
    return std::move(text_);
}

cForceFeedbackDriverRecorder::cForceFeedbackDriverRecorder()
    : cForceFeedbackDriverRecorder(Parts{}) {}

// A frequency of 0 or less falls back to the real one; for example, 10 MHz gives 1e-7 seconds per
// tick. The limit is raised to at least 1, so the queue always flushes. The start count taken here
// stamps lines until the first start().
cForceFeedbackDriverRecorder::cForceFeedbackDriverRecorder(Parts parts)
    : counter_(parts.counter ? std::move(parts.counter)
                             : std::function<std::int64_t()>(&performance_count)),
      seconds_per_tick_(1.0 / static_cast<double>(parts.frequency > 0 ? parts.frequency
                                                                      : performance_frequency())),
      log_(parts.log ? std::move(parts.log) : std::make_shared<RecorderLogFile>()),
      max_pending_lines_(std::max<std::size_t>(parts.max_pending_lines, 1)),
      start_count_(counter_()) {}

// Queued lines are written out before the recorder goes away.
cForceFeedbackDriverRecorder::~cForceFeedbackDriverRecorder() {
    stop();
}

void cForceFeedbackDriverRecorder::start() {
    OutputDebugStringW(L"cForceFeedbackDriverRecorder::start\n");
    std::lock_guard lock(lines_mutex_);
    // A new start first writes what the previous run left. The queue is cleared unless the folder
    // was missing, then the clock restarts.
    if (!lines_.empty()) {
        OutputDebugStringW(L"cForceFeedbackDriverRecorder::stop\n");
        if (write_pending(lines_) != IRecorderLog::Result::NoFolder) {
            lines_.clear();
        }
    }
    start_count_ = counter_();
}

void cForceFeedbackDriverRecorder::stop() {
    OutputDebugStringW(L"cForceFeedbackDriverRecorder::stop\n");
    std::lock_guard lock(lines_mutex_);
    // Lines stay queued only when the log reports no folder; written or failed lines are cleared.
    if (!lines_.empty() && write_pending(lines_) != IRecorderLog::Result::NoFolder) {
        lines_.clear();
    }
}

std::size_t cForceFeedbackDriverRecorder::pending_lines() const {
    std::lock_guard lock(lines_mutex_);
    return lines_.size();
}

// An exception from the log becomes Failed, so callers that hold the mutex carry on and their lock
// guards still release it.
IRecorderLog::Result cForceFeedbackDriverRecorder::write_pending(std::vector<std::string>& lines) {
    try {
        return log_->write(lines);
    } catch (const std::exception&) {
        return IRecorderLog::Result::Failed;
    }
}

cForceFeedbackDriverRecorder::Line cForceFeedbackDriverRecorder::line(const char* name) const {
    std::int64_t start = 0;
    {
        // start() writes the start count under the same lock; the counter itself is read after the
        // lock is released.
        std::lock_guard lock(lines_mutex_);
        start = start_count_;
    }
    // Example: 30,000,000 ticks at 10 MHz gives 30,000,000 × 1e-7 × 1000 = 3000 ms.
    const double ms = static_cast<double>(counter_() - start) * seconds_per_tick_ * 1000.0;
    // Past 2^32 ms the time stamp wraps, as an unsigned 32-bit count does.
    const auto whole = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
    return Line(name, static_cast<std::uint32_t>(whole));
}

void cForceFeedbackDriverRecorder::append_line(std::string line) {
    std::lock_guard lock(lines_mutex_);
    lines_.push_back(std::move(line));
    // The write happens while the lock is held, so other record calls wait for it; with a limit of
    // 1, each line is written on its own.
    if (lines_.size() >= max_pending_lines_) {
        // Full: written out now, or dropped when they cannot be.
        write_pending(lines_);
        lines_.clear();
    }
}

void cForceFeedbackDriverRecorder::recordDeviceID(DWORD version, DWORD external_id, DWORD begin,
                                                  DWORD internal_id) {
    // Example: version 12 and ids 1, 2, 3 give "DeviceID,<ms>,12,1,2,3," followed by the NUL.
    append_line((line("DeviceID") << version << external_id << begin << internal_id).finish());
}

void cForceFeedbackDriverRecorder::recordEscape(DWORD id, DWORD effect) {
    append_line((line("Escape") << id << effect).finish());
}

void cForceFeedbackDriverRecorder::recordSetGain(DWORD id, DWORD gain) {
    append_line((line("SetGain") << id << gain).finish());
}

void cForceFeedbackDriverRecorder::recordSendForceFeedbackCommand(DWORD id, DWORD command) {
    append_line((line("SendForceFeedbackCommand") << id << command).finish());
}

void cForceFeedbackDriverRecorder::recordDestroyEffect(DWORD id, DWORD effect) {
    append_line((line("DestroyEffect") << id << effect).finish());
}

void cForceFeedbackDriverRecorder::recordStartEffect(DWORD id, DWORD effect, DWORD mode,
                                                     DWORD count) {
    append_line((line("StartEffect") << id << effect << mode << count).finish());
}

void cForceFeedbackDriverRecorder::recordStopEffect(DWORD id, DWORD effect) {
    append_line((line("StopEffect") << id << effect).finish());
}

void cForceFeedbackDriverRecorder::recordGetEffectStatus(DWORD id, DWORD effect) {
    append_line((line("GetEffectStatus") << id << effect).finish());
}

void cForceFeedbackDriverRecorder::recordDownloadEffect(DWORD id, DWORD effect_id, DWORD handle,
                                                        const DIEFFECT* effect, DWORD flags) {
    // A null effect records nothing.
    if (effect == nullptr) {
        OutputDebugStringA("cForceFeedbackDriverRecorder::recordDownloadEffect (invalid arg)\n");
        return;
    }
    const DIEFFECT& e = *effect;
    // The older structure ends before the start delay.
    const DWORD start_delay = e.dwSize >= sizeof(DIEFFECT) ? e.dwStartDelay : 0;
    Line text = line("DownloadEffect");
    // cAxes is written as given, even when fewer axis pairs follow.
    text << id << handle << flags << e.dwFlags << e.dwDuration << e.dwSamplePeriod << e.dwGain
         << e.dwTriggerButton << e.dwTriggerRepeatInterval << start_delay << e.cAxes;
    // No more axes are read than an effect can have; a missing array is 0.
    for (DWORD i = 0; i < std::min(e.cAxes, DirectInput::Effect::MaxAxes); ++i) {
        // Each axis writes its axis value and then its signed direction; for example, axes {0,4}
        // with directions {9000,-100} add "0,9000,4,-100,".
        text << (e.rgdwAxes != nullptr ? e.rgdwAxes[i] : 0);
        text.signed_value(e.rglDirection != nullptr ? e.rglDirection[i] : 0);
    }
    // An envelope of another size is not read: its fields may not be there.
    if (e.lpEnvelope != nullptr && e.lpEnvelope->dwSize == sizeof(DIENVELOPE)) {
        const DIENVELOPE& envelope = *e.lpEnvelope;
        text << envelope.dwAttackLevel << envelope.dwAttackTime << envelope.dwFadeLevel
             << envelope.dwFadeTime;
    } else {
        // Four zeros keep the same number of columns as a line with an envelope.
        text.text("0,0,0,0,");
    }
    text << effect_id;
    const auto kind = DirectInput::EffectKind::of(effect_id);
    // An unknown effect id ends the line after the id, with no parameters.
    if (kind) {
        // Without DIEP_TYPESPECIFICPARAMS, the family's fields are still written, as zeros, so the
        // column count stays fixed.
        const bool has_block = (flags & DIEP_TYPESPECIFICPARAMS) != 0;
        switch (kind->family) {
        case DirectInput::EffectKind::Family::Constant: {
            const auto block = block_or_zeros<DICONSTANTFORCE>(e, has_block);
            text.signed_value(block.lMagnitude);
            break;
        }
        case DirectInput::EffectKind::Family::Ramp: {
            const auto block = block_or_zeros<DIRAMPFORCE>(e, has_block);
            text.signed_value(block.lStart).signed_value(block.lEnd);
            break;
        }
        case DirectInput::EffectKind::Family::Periodic: {
            const auto block = block_or_zeros<DIPERIODIC>(e, has_block);
            text << block.dwMagnitude;
            // Magnitude, offset, phase and period go in this order; only the offset is signed.
            text.signed_value(block.lOffset) << block.dwPhase << block.dwPeriod;
            break;
        }
        case DirectInput::EffectKind::Family::Condition: {
            const auto block = block_or_zeros<DICONDITION>(e, has_block);
            text.signed_value(block.lOffset)
                .signed_value(block.lPositiveCoefficient)
                .signed_value(block.lNegativeCoefficient);
            text << block.dwPositiveSaturation << block.dwNegativeSaturation;
            text.signed_value(block.lDeadBand);
            break;
        }
        }
    }
    // The line is queued even when the effect id named no known family.
    append_line(text.finish());
}

} // namespace Norv::ForceFeedback
