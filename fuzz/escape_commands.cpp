// Escape blocks as applications hand them to the driver (DIEFFESCAPE), in the
// layout of a 64-bit or a 32-bit caller: the decoder reads only the input
// block it was given and what the caller's pointers really hold, and writes
// the output block only when it answers true.
#include "support/EscapeCommands.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Norv::Wheel::EscapeCommands;
using Norv::Wheel::EscapeLayout;

// One page of the caller's memory below 2 GiB, so that a 32-bit caller's
// pointer can point into it too, flush against an inaccessible page: reading
// past what the caller's pointer holds faults.
class CallerMemory {
public:
    CallerMemory() {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* base = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (base == MAP_FAILED ||
            mprotect(static_cast<char*>(base) + page_, page_, PROT_NONE) != 0) {
            std::abort();
        }
        base_ = static_cast<std::uint8_t*>(base);
        std::memset(base_, 'T', page_);
    }
    // The address of `size` readable bytes that end at the guard page.
    std::uint64_t holding(std::uint64_t size) const {
        const std::uint64_t n = size < page_ ? size : page_;
        return reinterpret_cast<std::uintptr_t>(base_ + page_ - n);
    }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t page_ = 0;
};

struct Sizes {
    std::size_t pointer;
    std::size_t string_object;
    std::size_t string_length;
};

Sizes sizes_of(EscapeLayout layout) {
    return layout == EscapeLayout::Pointer64 ? Sizes{8, 32, 16} : Sizes{4, 24, 16};
}

std::uint64_t read_word(const std::vector<std::uint8_t>& block, std::size_t at, std::size_t width) {
    std::uint64_t word = 0;
    std::memcpy(&word, block.data() + at, width); // little-endian caller
    return word;
}

void write_word(std::vector<std::uint8_t>& block, std::size_t at, std::size_t width,
                std::uint64_t word) {
    std::memcpy(block.data() + at, &word, width);
}

// The caller's pointer fields, made to point into caller memory that holds
// what the block says they hold (a null pointer stays null): the fuzzer
// chooses the block's claims, not where its pointers go.
void place_pointers(std::vector<std::uint8_t>& block, EscapeLayout layout, std::int32_t command) {
    static const std::array<CallerMemory, 5> memory{};
    const Sizes sizes = sizes_of(layout);
    const auto fits = [&](std::size_t at, std::size_t width) { return at + width <= block.size(); };
    if (command == 2 && fits(12, sizes.pointer) && fits(9, 1)) {
        if (read_word(block, 12, sizes.pointer) != 0) {
            write_word(block, 12, sizes.pointer, memory[4].holding(block[9] * 4u));
        }
        return;
    }
    if (command != 4 || !fits(8, 1)) {
        return;
    }
    // The display layouts' string objects: where they start and how many.
    std::size_t first = 12;
    std::size_t count = 0;
    switch (block[8]) {
    case 16:
        first = 20;
        count = 1;
        break;
    case 17:
        first = 20;
        count = 2;
        break;
    case 18:
    case 19:
    case 20:
        count = 2;
        break;
    case 21:
    case 22:
        count = 4;
        break;
    default:
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = first + i * sizes.string_object;
        if (!fits(at, sizes.string_object) || read_word(block, at, sizes.pointer) == 0) {
            continue;
        }
        const std::uint64_t length = read_word(block, at + sizes.string_length, sizes.pointer);
        write_word(block, at, sizes.pointer, memory[i].holding(length));
    }
}

bool g_answer = true;
bool g_known = true;

void check_text(const std::string& text) {
    if (text.size() > EscapeCommands::max_display_text) {
        std::abort();
    }
}

EscapeCommands make_commands() {
    EscapeCommands c;
    c.playLed = [](const EscapeCommands::Rpm&) { return g_answer; };
    c.setLedDirect = [](const EscapeCommands::LedConfig& config) {
        // The handler reads the values through the pointer it was given.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < config.count; ++i) {
            sum += config.values[i];
        }
        return g_answer || sum == 1;
    };
    c.getLedCaps = []() -> std::optional<EscapeCommands::LedCaps> {
        if (!g_known) {
            return std::nullopt;
        }
        return EscapeCommands::LedCaps{0x1234, 0x5678};
    };
    c.getWheelAperture = []() -> std::optional<double> {
        if (!g_known) {
            return std::nullopt;
        }
        return 900.0;
    };
    c.setWheelAperture = [](double) { return g_answer; };
    for (auto* query :
         {&c.displayIsSupported, &c.displaySetIdle, &c.displayIsLayoutASupported,
          &c.displayIsLayoutBSupported, &c.displayIsLayoutCSupported, &c.displayIsLayoutDSupported,
          &c.displayIsLayoutESupported, &c.displayIsLayoutFSupported, &c.displayIsLayoutGSupported,
          &c.displayIsLayoutHSupported, &c.displayIsLayoutISupported, &c.displayIsLayoutJSupported,
          &c.displaySetLayoutA, &c.displaySetLayoutB}) {
        *query = [] { return g_answer; };
    }
    c.displaySetLayoutC = [](const EscapeCommands::LayoutC&) { return g_answer; };
    c.displaySetLayoutD = [](const EscapeCommands::LayoutD& r) {
        check_text(r.text);
        return g_answer;
    };
    c.displaySetLayoutE = [](const EscapeCommands::LayoutE& r) {
        check_text(r.text1);
        check_text(r.text2);
        return g_answer;
    };
    const auto two = [](const auto& r) {
        check_text(r.text1);
        check_text(r.text2);
        return g_answer;
    };
    c.displaySetLayoutF = two;
    c.displaySetLayoutG = two;
    c.displaySetLayoutH = two;
    const auto four = [](const auto& r) {
        check_text(r.text1);
        check_text(r.text2);
        check_text(r.text3);
        check_text(r.text4);
        return g_answer;
    };
    c.displaySetLayoutI = four;
    c.displaySetLayoutJ = four;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const EscapeCommands handlers = make_commands();
    static const EscapeCommands no_handlers;
    if (size < 4) {
        return 0;
    }
    // Byte 0: the caller's layout and how the handlers answer; byte 1: the
    // command; byte 2: the output block's size; the rest is the input block.
    const std::uint8_t setup = data[0];
    const EscapeLayout layout =
        (setup & 0x01) != 0 ? EscapeLayout::Pointer32 : EscapeLayout::Pointer64;
    g_answer = (setup & 0x02) != 0;
    g_known = (setup & 0x04) != 0;
    const EscapeCommands& commands = (setup & 0x08) != 0 ? no_handlers : handlers;
    const auto command = static_cast<std::int32_t>(static_cast<std::int8_t>(data[1]));

    std::vector<std::uint8_t> input(data + 3, data + size);
    place_pointers(input, layout, command);
    // Exactly as large as the caller says, so that a write past it is caught.
    std::vector<std::uint8_t> output(data[2], 0xA5);
    const std::vector<std::uint8_t> untouched = output;

    DIEFFESCAPE escape{};
    escape.dwSize = sizeof escape;
    escape.dwCommand = static_cast<DWORD>(command);
    escape.lpvInBuffer = (setup & 0x10) != 0 ? nullptr : input.data();
    escape.cbInBuffer = static_cast<DWORD>(input.size());
    escape.lpvOutBuffer = (setup & 0x20) != 0 ? nullptr : output.data();
    escape.cbOutBuffer = static_cast<DWORD>(output.size());
    if (!commands.decode(&escape, layout) && output != untouched) {
        std::abort();
    }
    return 0;
}
