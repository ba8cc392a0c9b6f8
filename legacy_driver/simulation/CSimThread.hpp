#pragma once
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/simulation/CElapsedTime.hpp"
#include "legacy_driver/simulation/CFirFilter.hpp"
#include "legacy_driver/system/CTimerPeriod.hpp"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

class ISimClock;

// The thread of one opened legacy device: about every 8 ms it runs the tick of
// its device kind (which sums the effects and writes the force report), reads
// the device's input reports to follow trigger buttons and axis motion, and
// sends the reports waiting in its 32-entry report ring. It is the only writer
// of the device's output reports while it runs.
class CSimThread {
public:
    static constexpr uint32_t RingSize = 32;

    explicit CSimThread(CVDevice* device);
    // Kinds call Stop in their own destructors: the thread calls their Run.
    virtual ~CSimThread();
    CSimThread(const CSimThread&) = delete;
    CSimThread& operator=(const CSimThread&) = delete;

    virtual DWORD Start();
    virtual DWORD Pause();
    virtual DWORD Resume();
    virtual DWORD Stop();
    virtual bool IsRunning() const;
    // One loop step (stop false) or the stop sequence (stop true); returns
    // whether the loop goes on.
    virtual bool Run(bool stop) = 0;
    // Writes one output report (byte 0 becomes the report id), paced to at
    // least 7 ms; 1 when the device took it, 0 otherwise.
    virtual int WriteReport(uint8_t* buffer, uint32_t length);
    // Producers hold the device mutex: one producer at a time.
    virtual int QueueReport(const uint8_t* buffer, uint32_t length);
    virtual int DequeueReport(uint8_t* buffer);
    // Minimum, centre and maximum of X, then of Y.
    virtual int GetScaledCalibration(uint32_t (&out)[6]);
    virtual int GetRawCalibration(uint32_t (&out)[6]);
    virtual CVDevice* GetDevice() const;
    virtual void ProcessTriggerButtons();
    virtual void UpdateFilters();
    virtual int Tick() = 0;

    uint32_t GetXPosition() const { return m_xPosition.load(std::memory_order_relaxed); }
    uint32_t GetYPosition() const { return m_yPosition.load(std::memory_order_relaxed); }
    int32_t GetXVelocity() const { return m_xVelocity.load(std::memory_order_relaxed); }
    int32_t GetYVelocity() const { return m_yVelocity.load(std::memory_order_relaxed); }
    uint32_t GetButtonState() const { return m_buttons; }
    uint32_t GetOutputReportLength() const { return m_outputLength; }

    // Test seam: the clock of the ticks (timeGetTime by default).
    void SetClock(ISimClock* clock);
    // Size of the report buffers: room for the report id and a 64-byte entry,
    // and for a whole output report of this device.
    size_t ReportBufferSize() const { return m_reportBuffer.size(); }

protected:
    // How a kind reads its input reports.
    enum class InputReads { Event, Completion };

    // The loop step every kind shares: the first step starts the input reads;
    // each step runs the tick, lets completion routines run and follows an
    // event read. The stop step ends the reads and writes the final reports.
    bool RunStep(bool stop, InputReads reads);
    // The last reports of the stop step: the waiting ring entries (after the
    // report id byte), then the stop-all command.
    virtual void WriteFinalReports();

    // Load of a slot's native effect; index -1 where the slot holds none.
    struct SlotLoad {
        uint32_t load;
        int32_t index;
    };
    // What one walk of the effect table found.
    struct EffectWalk {
        // Sums of the simulated forces (kind 1) and conditions (kind 0), X and Y.
        int32_t forces[2] = {0, 0};
        int32_t conditions[2] = {0, 0};
        // Some effect was playing when the walk reached it.
        bool playing = false;
        SlotLoad natives[CVDevice::kEffectSlots];
    };
    // Walks the 64 effect slots: updates every simulated effect (and every
    // native one too when updateNatives) and sums its force, and notes the
    // load of every native effect. Callers hold the device mutex.
    void WalkEffects(const CElapsedTime& elapsed, bool updateNatives, EffectWalk& walk);
    // Gives device condition slot deviceSlot to the native effect at index,
    // taking it from the one that held it (owner). The joystick gives the
    // old holder a last Update before it lets go, the wheel after. Callers
    // hold the device mutex.
    void HandOverDeviceSlot(int32_t& owner, int32_t index, int32_t deviceSlot,
                            const CElapsedTime& elapsed, bool updateBeforeRelease);
    // The walk's total X and Y after the gain stage, in -127..127.
    void TotalForce(EffectWalk& walk, int32_t& x, int32_t& y);
    // Common end of a tick: sends the waiting ring entries from the given
    // offset; a tick that sent nothing then sleeps 8 ms.
    void EndTick(bool sent, uint32_t ringOffset);

    // Common start of a tick: the elapsed milliseconds since the last one.
    uint32_t BeginTick();
    uint32_t Now();
    // True during the thread's first loop step.
    bool FirstStep() const { return m_firstStep.load() != 0; }
    // Zeroed scratch buffer of ReportBufferSize bytes for one output report.
    uint8_t* ClearedReportBuffer();
    // Writes every waiting ring entry from the given offset of the buffer;
    // stops at the first write that fails. True when a report was sent.
    bool DrainRing(uint32_t offset);
    void WriteStopAll();
    // Gain stage after the effect walk: below the curve threshold every sum
    // is scaled by effectiveGain / curveThreshold, above it the force sums go
    // through the response curve.
    void ApplyGainStage(int32_t* forces, size_t forceCount, int32_t* conditions,
                        size_t conditionCount);
    // Report bytes of a total force in -127..127, limited to the output range.
    uint8_t ForceByteX(int32_t force) const;
    uint8_t ForceByteY(int32_t force) const;
    void ConfigureVelocityFilters(int32_t order, int32_t scale, const int32_t* coefficients);
    int32_t StepXVelocityFilter(int32_t sample);

    // Overlapped reads of one input report with an event (joystick, rumble
    // and flight-controller kinds): started on the first step, followed after
    // each tick, stopped for good by the first read error.
    void StartEventRead();
    void FollowEventRead();
    void FinishEventRead();

    // Reads through a completion routine (wheel kind).
    void StartCompletionRead();
    void FinishCompletionRead();
    virtual void OnInputReport(DWORD error, DWORD bytes);

    uint8_t* InputBuffer() { return m_inputBuffer.data(); }

    CVDevice* m_device;
    CTimerPeriod m_lastTick;
    uint32_t m_inputLength = 0;
    uint32_t m_outputLength = 0;

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    static void CALLBACK OnWriteDone(DWORD error, DWORD bytes, LPOVERLAPPED overlapped);
    static void CALLBACK OnReadDone(DWORD error, DWORD bytes, LPOVERLAPPED overlapped);

    HANDLE m_thread = nullptr;
    HANDLE m_pauseEvent = nullptr;
    std::atomic<uint32_t> m_run{0};
    std::atomic<uint32_t> m_firstStep{1};
    ISimClock* m_clock;

    std::vector<uint8_t> m_inputBuffer;
    std::vector<std::vector<uint8_t>> m_ring;
    std::vector<uint8_t> m_reportBuffer;
    std::vector<uint8_t> m_drainBuffer;
    uint32_t m_buttons = 0;
    std::atomic<uint32_t> m_xPosition{0};
    std::atomic<uint32_t> m_yPosition{0};
    CFirFilter m_xFilter;
    CFirFilter m_yFilter;
    std::atomic<int32_t> m_xVelocity{0};
    std::atomic<int32_t> m_yVelocity{0};
    std::atomic<uint32_t> m_ringWrite{0};
    std::atomic<uint32_t> m_ringRead{0};

    // Input reading state.
    OVERLAPPED m_readOverlapped{};
    bool m_readPending = false;
    bool m_readStopped = false;

protected:
    CTimerPeriod m_inputTime;
};
