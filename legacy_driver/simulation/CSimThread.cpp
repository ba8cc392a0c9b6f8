/*
 * Runs the per-device simulation loop shared by the joystick, flight-controller and rumble
 * threads. Start creates a suspended, high-priority thread whose ThreadProc calls Run until Run
 * returns false; the subclass Run goes through RunStep, which opens the input read on the first
 * step, calls Tick and services the read. A tick walks the effect slots under the device mutex,
 * sums host-computed forces and conditions, scales them through the gain stage and writes one HID
 * output report with a waited overlapped write. Reports queued by another thread wait in a ring
 * that EndTick drains. Stop clears m_run and waits until the thread has written its final reports
 * and exited.
 */
#include "legacy_driver/simulation/CSimThread.hpp"

#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/CDeviceProperties.hpp"
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/effects/CEffect.hpp"
#include "legacy_driver/effects/conditions/CNativeEffect.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/simulation/ISimClock.hpp"
#include "legacy_driver/system/SystemTimer.hpp"

#include <algorithm>
#include <cstring>

namespace {

// 65 bytes: byte 0 for the report id plus a 64-byte ring entry, which DrainRing may place at
// offset 1.
constexpr uint32_t MinimumReportBuffer = 65;
// An order-0 filter with coefficient 1, so velocity equals the raw change in position until other
// coefficients are configured.
constexpr int32_t PassThrough[1] = {1};
// The write waits in 50 ms slices, and after 20 of them (about one second) it is cancelled.
constexpr DWORD WriteWaitMs = 50;
constexpr int WriteWaitLimit = 20;

} // namespace

CSimThread::CSimThread(CVDevice* device) : m_device(device), m_clock(&SystemSimClock()) {
    // Paired with DllRelease in the destructor.
    DllAddRef();
    if (m_device != nullptr) {
        m_inputLength = m_device->GetInputReportLength();
        m_outputLength = m_device->GetOutputReportLength();
    }
    // A ring entry is placed after the report id byte, and a whole output
    // report must fit: the buffers follow the device's own report length.
    const size_t reportSize = std::max<size_t>(MinimumReportBuffer, size_t{m_outputLength} + 1);
    // At least one byte, even when the device reports no input length.
    m_inputBuffer.assign(std::max<uint32_t>(m_inputLength, 1), 0);
    m_ring.assign(RingSize, std::vector<uint8_t>(std::max<size_t>(m_outputLength, 64), 0));
    m_reportBuffer.assign(reportSize, 0);
    m_drainBuffer.assign(reportSize, 0);
    if (m_device != nullptr) {
        // The starting positions come from raw calibration entries 1 and 4, so the first
        // UpdateFilters difference is measured from them and not from 0.
        uint32_t raw[6] = {};
        m_device->GetRawCalibration(raw);
        m_xPosition = raw[1];
        m_yPosition = raw[4];
    }
    ConfigureVelocityFilters(0, 65536, PassThrough);
}

CSimThread::~CSimThread() {
    Stop();
    DllRelease();
}

void CSimThread::SetClock(ISimClock* clock) {
    // Passing null returns to the system clock, so m_clock is never null.
    m_clock = clock != nullptr ? clock : &SystemSimClock();
}

uint32_t CSimThread::Now() {
    return m_clock->Now();
}

DWORD CSimThread::Start() {
    // Set before the thread exists so that its first Run already sees it running; the thread stays
    // suspended until the pause event and tick time are ready.
    m_run = 1;
    m_thread = CreateThread(nullptr, 0, &CSimThread::ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (m_thread == nullptr) {
        m_run = 0;
        return ERROR_NO_SYSTEM_RESOURCES;
    }
    // The event is manual-reset and starts signalled, so the thread runs until Pause resets it.
    m_pauseEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (m_pauseEvent == nullptr) {
        // The suspended thread has run nothing yet: end it before it starts.
        m_run = 0;
        TerminateThread(m_thread, 0);
        CloseHandle(m_thread);
        m_thread = nullptr;
        return ERROR_NO_SYSTEM_RESOURCES;
    }
    SetThreadPriority(m_thread, THREAD_PRIORITY_HIGHEST);
    // The finer timer resolution stays in force while the thread lives, so
    // that its 8 ms sleeps are accurate; the guard ends it when it goes.
    m_lastTick.Begin();
    // Taken from the same clock as BeginTick, so the first tick measures from Start rather than
    // from 0.
    m_lastTick.time = Now();
    ResumeThread(m_thread);
    return 0;
}

DWORD CSimThread::Pause() {
    // Pausing takes effect only between Run calls, because ThreadProc waits on the event before
    // each later Run; a tick already under way finishes first.
    if (m_thread != nullptr && m_pauseEvent != nullptr)
        ResetEvent(m_pauseEvent);
    return 0;
}

DWORD CSimThread::Resume() {
    if (m_thread != nullptr && m_pauseEvent != nullptr)
        SetEvent(m_pauseEvent);
    return 0;
}

DWORD CSimThread::Stop() {
    m_run = 0;
    if (m_thread == nullptr)
        return 0;
    // A paused thread must pass its wait to run the stop step that writes the final reports.
    Resume();
    DWORD code = STILL_ACTIVE;
    // Alertable 10 ms polls; a failing GetExitCodeThread also ends the loop.
    while (GetExitCodeThread(m_thread, &code) && code == STILL_ACTIVE)
        SleepEx(10, TRUE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    if (m_pauseEvent != nullptr) {
        CloseHandle(m_pauseEvent);
        m_pauseEvent = nullptr;
    }
    return 0;
}

bool CSimThread::IsRunning() const {
    return m_run.load() != 0 && m_thread != nullptr;
}

DWORD WINAPI CSimThread::ThreadProc(LPVOID param) {
    auto* self = static_cast<CSimThread*>(param);
    // The first Run happens before any pause wait. The loop ends only when Run returns false,
    // which RunStep does only on the stop step.
    bool more = self->Run(self->m_run.load() == 0);
    while (more) {
        WaitForSingleObject(self->m_pauseEvent, INFINITE);
        self->m_firstStep = 0;
        more = self->Run(self->m_run.load() == 0);
    }
    self->m_run = 0;
    return 0;
}

uint32_t CSimThread::BeginTick() {
    const uint32_t now = Now();
    // Unsigned subtraction keeps the step right across clock wrap: last 0xFFFFFFF0 and now 0x10
    // give 32 ms.
    const uint32_t elapsed = now - m_lastTick.time;
    m_lastTick.time = now;
    // Property changes are applied at the start of a tick, so the whole tick uses one set.
    if (m_device != nullptr && m_device->PropertiesChanged())
        m_device->ApplyProperties();
    return elapsed;
}

bool CSimThread::RunStep(bool stop, InputReads reads) {
    const bool completion = reads == InputReads::Completion;
    // The read is ended before the final reports so that no completion lands in buffers that are
    // about to go; returning false ends ThreadProc's loop.
    if (stop) {
        if (completion)
            FinishCompletionRead();
        else
            FinishEventRead();
        WriteFinalReports();
        return false;
    }
    if (FirstStep()) {
        if (completion)
            StartCompletionRead();
        else
            StartEventRead();
    }
    Tick();
    // This alertable zero wait lets pending completion routines (read and write) run once per
    // step.
    SleepEx(0, TRUE);
    if (!completion)
        FollowEventRead();
    return true;
}

void CSimThread::WriteFinalReports() {
    // Base ring entries leave byte 0 free (offset 1) for the report id that WriteReport writes.
    DrainRing(1);
    WriteStopAll();
}

void CSimThread::WalkEffects(const CElapsedTime& elapsed, bool updateNatives, EffectWalk& walk) {
    for (uint32_t i = 0; i < CVDevice::kEffectSlots; ++i) {
        // Every slot starts as {0, -1}, so slots without a native effect never look like a
        // candidate.
        walk.natives[i] = {0, -1};
        CEffect* effect = m_device->GetEffect(i);
        if (effect == nullptr)
            continue;
        if (effect->IsPlaying())
            walk.playing = true;
        const bool simulated = effect->IsSimulated();
        // Native effects are updated only when the caller asks, as the flight controller does to
        // rebuild their records.
        if (simulated || updateNatives)
            effect->Update(&elapsed);
        if (!simulated) {
            // Native effects contribute only their load; they never enter the force sums.
            walk.natives[i] = {effect->GetLoad(), static_cast<int32_t>(i)};
            continue;
        }
        int32_t x = 0;
        int32_t y = 0;
        uint32_t kind = 0;
        if (effect->GetForce(&x, &y, &kind) == S_OK) {
            // A nonzero kind counts as force and zero as condition, and the gain stage treats the
            // two differently.
            int32_t* sums = kind != 0 ? walk.forces : walk.conditions;
            sums[0] += x;
            sums[1] += y;
        }
    }
}

// Gives deviceSlot to the effect at index and takes it from the previous owner, whose Update runs
// before or after the release as asked. When owner already equals index, only the chosen effect is
// set and updated. The owner becomes index even if that slot holds no native effect.
void CSimThread::HandOverDeviceSlot(int32_t& owner, int32_t index, int32_t deviceSlot,
                                    const CElapsedTime& elapsed, bool updateBeforeRelease) {
    if (owner >= 0 && owner != index) {
        if (auto* previous = dynamic_cast<CNativeEffect*>(m_device->GetEffect(owner))) {
            if (updateBeforeRelease)
                previous->Update(&elapsed);
            previous->SetDeviceSlot(-1);
            if (!updateBeforeRelease)
                previous->Update(&elapsed);
        }
    }
    owner = index;
    if (auto* chosen = dynamic_cast<CNativeEffect*>(m_device->GetEffect(index))) {
        chosen->SetDeviceSlot(deviceSlot);
        chosen->Update(&elapsed);
    }
}

void CSimThread::TotalForce(EffectWalk& walk, int32_t& x, int32_t& y) {
    // Scaled first, then summed and clamped: condition 100 plus force 60 gives 160, which becomes
    // 127.
    ApplyGainStage(walk.forces, 2, walk.conditions, 2);
    x = std::clamp(walk.conditions[0] + walk.forces[0], -127, 127);
    y = std::clamp(walk.conditions[1] + walk.forces[1], -127, 127);
}

void CSimThread::EndTick(bool sent, uint32_t ringOffset) {
    // A drained ring entry counts as a write, so the 8 ms idle sleep is skipped.
    if (DrainRing(ringOffset))
        sent = true;
    if (!sent)
        Sleep(8);
}

uint8_t* CSimThread::ClearedReportBuffer() {
    // Cleared on every use so that bytes of an earlier, longer report never leak into the next
    // one.
    std::fill(m_reportBuffer.begin(), m_reportBuffer.end(), uint8_t{0});
    return m_reportBuffer.data();
}

void CALLBACK CSimThread::OnWriteDone(DWORD /*error*/, DWORD /*bytes*/, LPOVERLAPPED overlapped) {
    // Only signals the event; WriteReport's alertable waits let this routine run.
    SetEvent(overlapped->hEvent);
}

// Returns 1 only when the write completed without error. It overwrites byte 0 of the caller's
// buffer with the output report id. Each call takes at least about 8 ms: with 3 ms passed, it
// sleeps 5 more.
int CSimThread::WriteReport(uint8_t* buffer, uint32_t length) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // With no event available, nothing is written and 0 is returned.
    if (done == nullptr)
        return 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done;
    CTimerPeriod period;
    period.Begin();
    const uint32_t start = SystemTimer::Now();
    int result = 0;

    if (m_device != nullptr && buffer != nullptr) {
        buffer[0] = m_device->GetOutputReportId();
        HANDLE device = m_device->GetHidHandle();
        if (!WriteFileEx(device, buffer, length, &overlapped, &CSimThread::OnWriteDone)) {
            CloseHandle(done);
            return 0;
        }
        int failedWaits = 0;
        for (;;) {
            const DWORD wait = WaitForSingleObjectEx(done, WriteWaitMs, TRUE);
            // A completion routine ran; the loop goes round to check the event again.
            if (wait == WAIT_IO_COMPLETION)
                continue;
            if (wait == WAIT_OBJECT_0) {
                // A write that completed with an error did not reach the
                // device: the caller must not take it as sent.
                if (overlapped.Internal != 0) {
                    // After a failed write it backs off 8 ms before returning.
                    SleepEx(8, TRUE);
                    result = 0;
                } else {
                    result = 1;
                }
                break;
            }
            // A timeout without completion counts as a failed wait; the 20th one cancels the
            // write.
            if (++failedWaits >= WriteWaitLimit) {
                CancelIo(device);
                SleepEx(8, TRUE);
                // The record and the event stay valid until the cancelled
                // write has really completed.
                while (WaitForSingleObjectEx(done, INFINITE, TRUE) != WAIT_OBJECT_0) {
                }
                result = 0;
                break;
            }
        }
    }
    CloseHandle(done);
    const uint32_t passed = SystemTimer::Now() - start;
    if (passed < 7)
        Sleep(8 - passed);
    period.End();
    return result;
}

// Returns 0 and drops the report when the ring is full. One slot always stays empty, so at most
// RingSize - 1 entries wait. Longer reports are cut to the entry size. The index loads assume one
// producer at a time; the release store publishes the copied bytes to the drain thread's acquire
// load.
int CSimThread::QueueReport(const uint8_t* buffer, uint32_t length) {
    const uint32_t write = m_ringWrite.load(std::memory_order_relaxed);
    const uint32_t next = (write + 1) % RingSize;
    if (next == m_ringRead.load(std::memory_order_acquire))
        return 0;
    auto& entry = m_ring[write];
    const size_t count = std::min<size_t>(length, entry.size());
    if (buffer != nullptr)
        std::memcpy(entry.data(), buffer, count);
    m_ringWrite.store(next, std::memory_order_release);
    return 1;
}

int CSimThread::DequeueReport(uint8_t* buffer) {
    const uint32_t read = m_ringRead.load(std::memory_order_relaxed);
    if (read == m_ringWrite.load(std::memory_order_acquire))
        return 0;
    const auto& entry = m_ring[read];
    // At most m_outputLength bytes are copied, so even at offset 1 the copy ends within the drain
    // buffer of at least m_outputLength + 1 bytes.
    std::memcpy(buffer, entry.data(), std::min<size_t>(entry.size(), m_outputLength));
    m_ringRead.store((read + 1) % RingSize, std::memory_order_release);
    return 1;
}

bool CSimThread::DrainRing(uint32_t offset) {
    bool sent = false;
    for (;;) {
        // Zeroed per entry, so bytes before the offset and past the entry are 0.
        std::fill(m_drainBuffer.begin(), m_drainBuffer.end(), uint8_t{0});
        if (!DequeueReport(m_drainBuffer.data() + offset))
            break;
        // A failed write ends the drain; the remaining entries wait for a later tick.
        if (WriteReport(m_drainBuffer.data(), m_outputLength) == 0)
            break;
        sent = true;
    }
    return sent;
}

void CSimThread::WriteStopAll() {
    uint8_t* buffer = ClearedReportBuffer();
    buffer[1] = 0xF3;
    WriteReport(buffer, m_outputLength);
}

// Always returns 1; without a device, out is left untouched.
int CSimThread::GetScaledCalibration(uint32_t (&out)[6]) {
    if (m_device != nullptr)
        m_device->GetScaledCalibration(out);
    return 1;
}

int CSimThread::GetRawCalibration(uint32_t (&out)[6]) {
    if (m_device != nullptr)
        m_device->GetRawCalibration(out);
    return 1;
}

CVDevice* CSimThread::GetDevice() const {
    return m_device;
}

// Compares the button bits of the latest input report with the previous ones and acts only on the
// bits that changed. An effect whose trigger field (bits 8 to 23 of dwTriggerButton) equals the
// button index reacts to it: 0x0300 selects button 3. A press restarts the effect for one
// iteration, and a release stops it only when its duration is INFINITE; finite effects run out on
// their own.
void CSimThread::ProcessTriggerButtons() {
    if (m_device == nullptr)
        return;
    const uint32_t old = m_buttons;
    m_buttons = m_device->GetButtons(m_inputBuffer.data(), m_inputLength);
    const uint32_t changed = old ^ m_buttons;
    if (changed == 0)
        return;
    // The effects are also reached by DirectInput's threads: walk them under
    // the device mutex.
    {
        DeviceLock lock(*m_device);
        // One bit per button, so only buttons 0 to 31 are seen.
        for (uint32_t b = 0; b < 32; ++b) {
            const uint32_t bit = 1u << b;
            if ((changed & bit) == 0)
                continue;
            const bool pressed = (m_buttons & bit) != 0;
            for (uint32_t i = 0; i < CVDevice::kEffectSlots; ++i) {
                CEffect* effect = m_device->GetEffect(i);
                if (effect == nullptr || effect->Parameters().dwTriggerButton == DIEB_NOTRIGGER)
                    continue;
                if (((effect->Parameters().dwTriggerButton >> 8) & 0xFFFF) != b)
                    continue;
                if (pressed) {
                    if (effect->IsPlaying())
                        effect->Stop();
                    effect->Start(0, 1);
                } else if (effect->IsPlaying() && effect->Parameters().dwDuration == INFINITE) {
                    effect->Stop();
                }
            }
        }
    }
}

void CSimThread::ConfigureVelocityFilters(int32_t order, int32_t scale,
                                          const int32_t* coefficients) {
    m_xFilter.Configure(order, scale, coefficients);
    m_yFilter.Configure(order, scale, coefficients);
}

// Advances the same X history that UpdateFilters steps, and publishes the result for readers on
// other threads.
int32_t CSimThread::StepXVelocityFilter(int32_t sample) {
    const int32_t v = m_xFilter.Step(sample);
    m_xVelocity.store(v, std::memory_order_relaxed);
    return v;
}

// Takes both axis positions from the input buffer and filters their change since the last report.
// The unsigned difference is cast back to signed: going from 600 to 580 gives -20. The stores are
// relaxed, so X and Y are each read whole but with no ordering between them.
void CSimThread::UpdateFilters() {
    if (m_device == nullptr)
        return;
    const uint32_t oldX = m_xPosition.load(std::memory_order_relaxed);
    const uint32_t oldY = m_yPosition.load(std::memory_order_relaxed);
    const uint32_t x = m_device->GetAxisValue(0, m_inputBuffer.data(), m_inputLength);
    const uint32_t y = m_device->GetAxisValue(1, m_inputBuffer.data(), m_inputLength);
    m_xPosition.store(x, std::memory_order_relaxed);
    m_yPosition.store(y, std::memory_order_relaxed);
    m_xVelocity.store(m_xFilter.Step(static_cast<int32_t>(x - oldX)), std::memory_order_relaxed);
    m_yVelocity.store(m_yFilter.Step(static_cast<int32_t>(y - oldY)), std::memory_order_relaxed);
}

void CSimThread::StartEventRead() {
    m_readOverlapped = OVERLAPPED{};
    m_readOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_readPending = false;
    // Without an event or a device, reading is marked stopped, and FollowEventRead then does
    // nothing.
    m_readStopped = m_readOverlapped.hEvent == nullptr || m_device == nullptr;
    if (m_readStopped)
        return;
    FollowEventRead();
}

void CSimThread::FollowEventRead() {
    if (m_readStopped)
        return;
    HANDLE device = m_device->GetHidHandle();
    if (m_readPending) {
        DWORD bytes = 0;
        // Polled without waiting: while the read is incomplete, the next step checks again.
        if (!GetOverlappedResult(device, &m_readOverlapped, &bytes, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE)
                return;
            // A read error (the device went away, or the handle is bad)
            // ends the reading: the buffer holds no report to act on.
            m_readPending = false;
            m_readStopped = true;
            return;
        }
        m_readPending = false;
        // On the event path a finished report acts on trigger buttons only; the filters are
        // stepped in OnInputReport on the completion path.
        ProcessTriggerButtons();
    }
    ResetEvent(m_readOverlapped.hEvent);
    // An immediate completion is also treated as pending, and the next call collects its result
    // through GetOverlappedResult.
    if (ReadFile(device, m_inputBuffer.data(), m_inputLength, nullptr, &m_readOverlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        m_readPending = true;
    } else {
        m_readStopped = true;
    }
}

void CSimThread::FinishEventRead() {
    if (m_readPending && m_device != nullptr) {
        // The read must not complete into a buffer that is about to go.
        HANDLE device = m_device->GetHidHandle();
        // Cancels the read, then waits for it to finish before the event is closed.
        CancelIo(device);
        DWORD bytes = 0;
        GetOverlappedResult(device, &m_readOverlapped, &bytes, TRUE);
        m_readPending = false;
    }
    if (m_readOverlapped.hEvent != nullptr)
        CloseHandle(m_readOverlapped.hEvent);
    m_readOverlapped = OVERLAPPED{};
    m_readStopped = true;
}

void CALLBACK CSimThread::OnReadDone(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
    // ReadFileEx does not use hEvent, so it carries the thread object to this routine.
    auto* self = static_cast<CSimThread*>(overlapped->hEvent);
    self->m_readPending = false;
    self->OnInputReport(error, bytes);
}

void CSimThread::StartCompletionRead() {
    // Once reading has stopped, it is not started again.
    if (m_readStopped || m_device == nullptr) {
        m_readStopped = true;
        return;
    }
    m_readOverlapped = OVERLAPPED{};
    m_readOverlapped.hEvent = this;
    if (ReadFileEx(m_device->GetHidHandle(), m_inputBuffer.data(), m_inputLength, &m_readOverlapped,
                   &CSimThread::OnReadDone)) {
        m_readPending = true;
    } else {
        m_readStopped = true;
    }
}

// Runs on the simulation thread during an alertable wait, since the read was issued there. Each
// good report handles buttons, steps the filters, stamps the input time and issues the next read.
void CSimThread::OnInputReport(DWORD error, DWORD /*bytes*/) {
    if (error != 0) {
        // Any read error ends the reading (a removed device answers 1167).
        m_readStopped = true;
        return;
    }
    ProcessTriggerButtons();
    UpdateFilters();
    m_inputTime.Begin();
    m_inputTime.time = Now();
    StartCompletionRead();
}

void CSimThread::FinishCompletionRead() {
    // Marked stopped first, so that the cancelled read's routine does not issue a new one.
    m_readStopped = true;
    if (!m_readPending || m_device == nullptr)
        return;
    CancelIo(m_device->GetHidHandle());
    // The cancelled read completes through its routine during an alertable
    // wait; only then may the record and the buffer go.
    while (m_readPending)
        SleepEx(INFINITE, TRUE);
}

// With effective gain e below curve threshold t, forces and conditions are scaled by e/t with
// rounding: e 5000, t 10000 and force 100 give 50. Above the threshold, only the forces go through
// the device's response curve, clamped to ±127 first. When e equals t, or there are no properties,
// nothing changes. Passing null conditions with a count of 0 scales forces only.
void CSimThread::ApplyGainStage(int32_t* forces, size_t forceCount, int32_t* conditions,
                                size_t conditionCount) {
    CDeviceProperties* properties = m_device != nullptr ? m_device->GetProperties() : nullptr;
    if (properties == nullptr)
        return;
    const uint32_t e = properties->GetEffectiveGain();
    const uint32_t t = properties->GetCurveThreshold();
    if (e < t) {
        for (size_t i = 0; i < forceCount; ++i)
            forces[i] = Kestle::MulDiv(forces[i], static_cast<int32_t>(e), static_cast<int32_t>(t));
        for (size_t i = 0; i < conditionCount; ++i)
            conditions[i] =
                Kestle::MulDiv(conditions[i], static_cast<int32_t>(e), static_cast<int32_t>(t));
    } else if (e > t) {
        for (size_t i = 0; i < forceCount; ++i)
            forces[i] = m_device->ApplyResponseCurve(std::clamp(forces[i], -127, 127));
    }
}

uint8_t CSimThread::ForceByteX(int32_t force) const {
    uint8_t low = 0;
    uint8_t high = 255;
    if (m_device != nullptr)
        m_device->GetOutputRange(low, high);
    // The byte is offset by 128: -127 gives 1, 0 gives 0x80 and 127 gives 255; it is then clamped
    // to the device's output range.
    const auto byte = static_cast<uint8_t>((force + 128) & 0xFF);
    return std::min(std::max(byte, low), high);
}

uint8_t CSimThread::ForceByteY(int32_t force) const {
    uint8_t low = 0;
    uint8_t high = 255;
    if (m_device != nullptr)
        m_device->GetOutputRange(low, high);
    // The Y axis is inverted: 127 gives 1 and -127 gives 255.
    const auto byte = static_cast<uint8_t>((128 - force) & 0xFF);
    return std::min(std::max(byte, low), high);
}
