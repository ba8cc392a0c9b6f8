/*
 * Supplies the fixture and buffer builders that the escape tests share. Payload lays out an input
 * by hand, including the caller's string objects for either pointer width. The fixture's decode
 * copies it into a GuardedBuffer that ends at an inaccessible page and passes a DIEFFESCAPE to
 * EscapeCommands::decode with the chosen layout. EscapeFixture fills every handler slot with a
 * lambda that records its slot name in calls, keeps its arguments in the last_ fields and returns
 * answer, led_caps or aperture, which tests change between calls. LowMemory gives the 32-bit tests
 * memory that a four-byte pointer can reach.
 */
#pragma once

#include "support/EscapeCommands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ffbtest::support {

using Norv::Wheel::EscapeCommands;
using Norv::Wheel::EscapeLayout;

// Bytes placed flush against an inaccessible page, so that any read past
// their end faults and fails the test run.
class GuardedBuffer {
public:
    // Commits two pages, makes the second no-access, and copies the bytes to the end of the first
    // so the last byte sits right before the guard; with 4096-byte pages and 20 bytes the data
    // starts at base + 4076.
    explicit GuardedBuffer(const std::vector<std::uint8_t>& bytes) {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &previous);
        size_ = bytes.size();
        std::memcpy(data(), bytes.data(), bytes.size());
    }
    ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Start of the copied bytes, counted back from the guard page by their size.
    std::uint8_t* data() { return base_ + page_ - size_; }
    DWORD size() const { return static_cast<DWORD>(size_); }
    // Memory that may not be read at all.
    void* guard() { return base_ + page_; }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t page_ = 0;
    std::size_t size_ = 0;
};

// Memory below 4 GiB, so that a 32-bit caller's pointer can be followed on
// the 64-bit host. Empty when no such range is free.
class LowMemory {
public:
    // Tries one 64 KiB block at each 16 MiB step from 0x10000000 up to 0xF0000000 and keeps the
    // first block granted at the requested address; if none is granted, base_ stays null.
    LowMemory() {
        for (std::uintptr_t address = 0x10000000; address < 0xF0000000; address += 0x01000000) {
            base_ = VirtualAlloc(reinterpret_cast<void*>(address), 0x10000,
                                 MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            if (base_ != nullptr) {
                break;
            }
        }
    }
    ~LowMemory() {
        if (base_ != nullptr) {
            VirtualFree(base_, 0, MEM_RELEASE);
        }
    }
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;

    bool available() const { return base_ != nullptr; }
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(base_); }
    // When available, the truncation to 32 bits loses nothing because every address tried is below
    // 4 GiB.
    std::uint32_t address() const {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base_));
    }

private:
    void* base_ = nullptr;
};

inline std::size_t pointer_size(EscapeLayout layout) {
    return layout == EscapeLayout::Pointer64 ? 8 : 4;
}
// The caller's string object: 16 bytes of inline text or pointer, then length and capacity of
// pointer size, so 16 + 8 + 8 = 32 or 16 + 4 + 4 = 24.
inline std::size_t string_object_size(EscapeLayout layout) {
    return layout == EscapeLayout::Pointer64 ? 32 : 24;
}

// An escape input buffer laid out by hand: version 1 at offset 4 unless told
// otherwise, zeros elsewhere.
class Payload {
public:
    explicit Payload(std::size_t size, std::uint32_t version = 1) : bytes_(size) {
        // Inputs shorter than 8 bytes get no version and stay all zeros.
        if (size >= 8) {
            put<std::uint32_t>(4, version);
        }
    }

    // Writes value's bytes at offset; a write past the end is reported as a test failure and
    // skipped rather than overrunning the vector.
    template <typename T>
    Payload& put(std::size_t offset, T value) {
        EXPECT_LE(offset + sizeof(T), bytes_.size()) << "payload built too small";
        if (offset + sizeof(T) <= bytes_.size()) {
            std::memcpy(bytes_.data() + offset, &value, sizeof(T));
        }
        return *this;
    }

    // A pointer-sized field of the caller.
    Payload& word(std::size_t offset, EscapeLayout layout, std::uint64_t value) {
        // A 32-bit field keeps only the low four bytes of value.
        return pointer_size(layout) == 8
                   ? put<std::uint64_t>(offset, value)
                   : put<std::uint32_t>(offset, static_cast<std::uint32_t>(value));
    }

    // The caller's string object with its text inline.
    Payload& inline_string(std::size_t offset, EscapeLayout layout, std::string_view text,
                           std::uint64_t capacity = 15) {
        return inline_string(offset, layout, text, text.size(), capacity);
    }
    // Copies the text into the object's first 16 bytes but writes length and capacity separately,
    // so tests can claim a length the text does not have.
    Payload& inline_string(std::size_t offset, EscapeLayout layout, std::string_view text,
                           std::uint64_t length, std::uint64_t capacity) {
        EXPECT_LE(text.size(), 16u);
        std::memcpy(bytes_.data() + offset, text.data(), text.size());
        word(offset + 16, layout, length);
        return word(offset + 16 + pointer_size(layout), layout, capacity);
    }

    // The caller's string object pointing at its text.
    Payload& pointer_string(std::size_t offset, EscapeLayout layout, std::uint64_t address,
                            std::uint64_t length, std::uint64_t capacity) {
        // The address fills the first pointer-size bytes; the rest of the 16 are left as they
        // were.
        word(offset, layout, address);
        word(offset + 16, layout, length);
        return word(offset + 16 + pointer_size(layout), layout, capacity);
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Widens a host pointer to the 64-bit value that the payload helpers take.
inline std::uint64_t address_of(const void* pointer) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// A handler table whose every slot records its call and gives a set answer.
class EscapeFixture : public ::testing::Test {
protected:
    EscapeFixture() { fill(commands); }

    // Every slot records its name and answers from the fixture's fields; the getters return
    // led_caps and aperture, which a test resets to nullopt to make the handler give nothing.
    void fill(EscapeCommands& table) {
        table.playLed = [this](const EscapeCommands::Rpm& rpm) {
            record("playLed");
            last_rpm = rpm;
            return answer;
        };
        table.setLedDirect = [this](const EscapeCommands::LedConfig& config) {
            last_led_mode = config.mode;
            last_led_values.assign(config.values, config.values + config.count);
            record("setLedDirect");
            return answer;
        };
        table.getLedCaps = [this] {
            record("getLedCaps");
            return led_caps;
        };
        table.getWheelAperture = [this] {
            record("getWheelAperture");
            return aperture;
        };
        table.setWheelAperture = [this](double value) {
            record("setWheelAperture");
            last_aperture = value;
            return answer;
        };
        table.displayIsSupported = query("displayIsSupported");
        table.displaySetIdle = query("displaySetIdle");
        table.displayIsLayoutASupported = query("displayIsLayoutASupported");
        table.displayIsLayoutBSupported = query("displayIsLayoutBSupported");
        table.displayIsLayoutCSupported = query("displayIsLayoutCSupported");
        table.displayIsLayoutDSupported = query("displayIsLayoutDSupported");
        table.displayIsLayoutESupported = query("displayIsLayoutESupported");
        table.displayIsLayoutFSupported = query("displayIsLayoutFSupported");
        table.displayIsLayoutGSupported = query("displayIsLayoutGSupported");
        table.displayIsLayoutHSupported = query("displayIsLayoutHSupported");
        table.displayIsLayoutISupported = query("displayIsLayoutISupported");
        table.displayIsLayoutJSupported = query("displayIsLayoutJSupported");
        table.displaySetLayoutA = query("displaySetLayoutA");
        table.displaySetLayoutB = query("displaySetLayoutB");
        table.displaySetLayoutC = [this](const EscapeCommands::LayoutC& layout) {
            record("displaySetLayoutC");
            last_levels = {layout.level};
            return answer;
        };
        table.displaySetLayoutD = [this](const EscapeCommands::LayoutD& layout) {
            last_levels = {layout.level1, layout.level2};
            last_texts = {layout.text};
            record("displaySetLayoutD");
            return answer;
        };
        table.displaySetLayoutE = [this](const EscapeCommands::LayoutE& layout) {
            last_levels = {layout.level1, layout.level2};
            last_texts = {layout.text1, layout.text2};
            record("displaySetLayoutE");
            return answer;
        };
        table.displaySetLayoutF = two_texts<EscapeCommands::LayoutF>("displaySetLayoutF");
        table.displaySetLayoutG = two_texts<EscapeCommands::LayoutG>("displaySetLayoutG");
        table.displaySetLayoutH = two_texts<EscapeCommands::LayoutH>("displaySetLayoutH");
        table.displaySetLayoutI = four_texts<EscapeCommands::LayoutI>("displaySetLayoutI");
        table.displaySetLayoutJ = four_texts<EscapeCommands::LayoutJ>("displaySetLayoutJ");
    }

    // Wraps the guarded input in a DIEFFESCAPE with dwSize set and decodes it in the given layout.
    bool decode(DWORD command, GuardedBuffer& input, void* output, DWORD output_size,
                EscapeLayout layout) {
        DIEFFESCAPE escape{};
        escape.dwSize = sizeof(escape);
        escape.dwCommand = command;
        escape.lpvInBuffer = input.data();
        escape.cbInBuffer = input.size();
        escape.lpvOutBuffer = output;
        escape.cbOutBuffer = output_size;
        return commands.decode(&escape, layout);
    }
    // Each call makes a new GuardedBuffer, so each decode sees the payload ending at a guard page;
    // the output defaults to none.
    bool decode(DWORD command, const Payload& payload, EscapeLayout layout, void* output = nullptr,
                DWORD output_size = 0) {
        GuardedBuffer input(payload.bytes());
        return decode(command, input, output, output_size, layout);
    }

    EscapeCommands commands;
    // Result of every bool-returning handler; tests flip it to check that decode passes it
    // through.
    bool answer = true;
    std::optional<EscapeCommands::LedCaps> led_caps = EscapeCommands::LedCaps{5, 3};
    std::optional<double> aperture = 540.0;

    // Slot names in call order, used to check which handler ran and how often.
    std::vector<std::string> calls;
    EscapeCommands::Rpm last_rpm{};
    std::uint8_t last_led_mode = 0;
    std::vector<std::uint32_t> last_led_values;
    double last_aperture = 0;
    std::vector<float> last_levels;
    std::vector<std::string> last_texts;

private:
    void record(const char* slot) { calls.emplace_back(slot); }
    // The lambda keeps the slot pointer rather than a copy, so the text must outlive the table;
    // every caller passes a string literal.
    std::function<bool()> query(const char* slot) {
        return [this, slot] {
            record(slot);
            return answer;
        };
    }
    template <typename Layout>
    std::function<bool(const Layout&)> two_texts(const char* slot) {
        return [this, slot](const Layout& layout) {
            last_texts = {layout.text1, layout.text2};
            record(slot);
            return answer;
        };
    }
    template <typename Layout>
    std::function<bool(const Layout&)> four_texts(const char* slot) {
        return [this, slot](const Layout& layout) {
            last_texts = {layout.text1, layout.text2, layout.text3, layout.text4};
            record(slot);
            return answer;
        };
    }
};

using Calls = std::vector<std::string>;

} // namespace ffbtest::support
