#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"
#include "vxp_driver/recorder/IRecorderLog.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norv::ForceFeedback {

// A text log of the DirectInput calls one driver accepted, for diagnosing
// games and wheels: one comma-separated line per call with the milliseconds
// since the recorder started, held in memory and written to a log of its own
// at stop. DirectInput's threads record at once, so the lines are guarded;
// they are also bounded: a full set of pending lines is written out at once.
class cForceFeedbackDriverRecorder {
public:
    static constexpr std::size_t DefaultMaxPendingLines = 10000;

    struct Parts {
        // Empty: the performance counter and its frequency.
        std::function<std::int64_t()> counter;
        std::int64_t frequency = 0;
        // Null: a file in the Documents folder.
        std::shared_ptr<IRecorderLog> log;
        std::size_t max_pending_lines = DefaultMaxPendingLines;
    };

    cForceFeedbackDriverRecorder();
    explicit cForceFeedbackDriverRecorder(Parts parts);
    cForceFeedbackDriverRecorder(const cForceFeedbackDriverRecorder&) = delete;
    cForceFeedbackDriverRecorder& operator=(const cForceFeedbackDriverRecorder&) = delete;
    // Stops: pending lines are written.
    ~cForceFeedbackDriverRecorder();

    // Writes lines still pending to a log of their own and restarts the clock.
    void start();
    // Writes the pending lines; without a Documents folder they stay pending.
    void stop();

    void recordDeviceID(DWORD version, DWORD external_id, DWORD begin, DWORD internal_id);
    void recordEscape(DWORD id, DWORD effect);
    void recordSetGain(DWORD id, DWORD gain);
    void recordSendForceFeedbackCommand(DWORD id, DWORD command);
    void recordDownloadEffect(DWORD id, DWORD effect_id, DWORD handle, const DIEFFECT* effect,
                              DWORD flags);
    void recordDestroyEffect(DWORD id, DWORD effect);
    void recordStartEffect(DWORD id, DWORD effect, DWORD mode, DWORD count);
    void recordStopEffect(DWORD id, DWORD effect);
    void recordGetEffectStatus(DWORD id, DWORD effect);

    std::size_t pending_lines() const;

private:
    // One line: the name and time, then each value followed by a comma,
    // then the NUL character that ends every stored line.
    class Line {
    public:
        Line(const char* name, std::uint32_t time_ms);
        Line& operator<<(std::uint32_t value);
        Line& signed_value(std::int32_t value);
        Line& text(const char* text);
        std::string finish();

    private:
        std::string text_;
    };

    Line line(const char* name) const;
    void append_line(std::string line);
    // Hands the pending lines to the log; under lines_mutex_.
    IRecorderLog::Result write_pending(std::vector<std::string>& lines);

    const std::function<std::int64_t()> counter_;
    const double seconds_per_tick_;
    const std::shared_ptr<IRecorderLog> log_;
    const std::size_t max_pending_lines_;
    mutable std::mutex lines_mutex_; // guards lines_ and start_count_
    std::vector<std::string> lines_;
    std::int64_t start_count_;
};

} // namespace Norv::ForceFeedback
