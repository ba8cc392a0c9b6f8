// Plays a short scripted sequence (constant force, spring, sine) through the
// legacy driver's own code on a simulated device of a chosen model, and prints
// the force reports the device receives as a timeline and a plot.
#include "legacy_driver/com/CFFDrv.hpp"
#include "legacy_driver/com/LegacyClassTable.hpp"
#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

// Declared here so the demo can call the driver's class-object entry point directly, since it is
// linked into the same program.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

using ffbtest::legacy::EffectBuilder;
using ffbtest::legacy::SimulatedLegacyDevice;

enum class Kind { Wheel, Joystick, FlightController, Rumble };

struct Model {
    const char* name;
    // entry must match this model's position in LegacyClassTable: 18 is the legacy wheel entry and
    // 16 the Zephal one.
    size_t entry; // index in the class table
    uint16_t product;
    Kind kind;
};

// Names are matched exactly against the argument; the first entry is the default when no argument
// is given.
const Model Models[] = {
    {"legacy-wheel", 18, DeviceModels::LegacyModeWheelProducts[0], Kind::Wheel},
    {"zephal", 16, DeviceModels::Zephal.productId, Kind::Wheel},
    {"dunnel", 7, DeviceModels::Dunnel.productId, Kind::Wheel},
    {"fennick", 12, DeviceModels::Fennick.productId, Kind::Wheel},
    {"yarrick", 14, DeviceModels::Yarrick.productId, Kind::Wheel},
    {"gorsley", 15, DeviceModels::Gorsley.productId, Kind::Wheel},
    {"ostrand", 5, DeviceModels::Ostrand.productId, Kind::Wheel},
    {"trenby", 2, DeviceModels::Trenby.productId, Kind::Wheel},
    {"haskel", 8, DeviceModels::Haskel.productId, Kind::Wheel},
    {"rubeck", 1, DeviceModels::Rubeck.productId, Kind::Joystick},
    {"pellith", 4, DeviceModels::Pellith.productId, Kind::Joystick},
    {"ulmaric", 13, DeviceModels::Ulmaric.productId, Kind::Joystick},
    {"islind", 17, DeviceModels::Islind.productId, Kind::FlightController},
    {"krandel", 3, DeviceModels::Krandel.productId, Kind::Rumble},
    {"corvel", 9, DeviceModels::Corvel.productId, Kind::Rumble},
    {"wendrel", 11, DeviceModels::Wendrel.productId, Kind::Rumble},
    {"brillow", 10, DeviceModels::Brillow.productId, Kind::Rumble},
    {"mirrick", 6, DeviceModels::Mirrick.productId, Kind::Rumble},
};

// The X force a report carries (-127..127), or nothing for other reports.
std::optional<int> ForceOf(Kind kind, const std::vector<uint8_t>& r) {
    // Reports shorter than five bytes never carry a force.
    if (r.size() < 5)
        return std::nullopt;
    switch (kind) {
    case Kind::Wheel:
        // Byte 3 is offset by 128, so 0xC0 (192) reads as +64 and 0x40 (64) as -64.
        if (r[1] == 0x11)
            return int{r[3]} - 128;
        if (r[1] == 0x13)
            return 0;
        return std::nullopt;
    case Kind::Joystick:
        if (r[1] == 0x51)
            return int{r[3]} - 128;
        if (r[1] == 0x53)
            return 0;
        return std::nullopt;
    case Kind::FlightController: {
        if (r[0] != 0x02 || r.size() < 3)
            return std::nullopt;
        // Bytes 1 and 2 form a little-endian signed 16-bit value, scaled to ±127 and negated:
        // 0x8001 (-32767) gives +127, and 0x7FFF gives -127.
        const auto x = static_cast<int16_t>(r[1] | (r[2] << 8));
        return -static_cast<int>(x) * 127 / 32767;
    }
    case Kind::Rumble:
        if (r[1] == 0x51)
            return r[3] / 2; // motor strength 0..254 as 0..127
        if (r[1] == 0xF3)
            return 0;
        // Reports with 0x03 in byte 0 and 0x42 in byte 1 also carry a motor strength in byte 3,
        // halved the same way.
        if (r[0] == 0x03 && r[1] == 0x42)
            return r[3] / 2;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string Hex(const std::vector<uint8_t>& r, size_t count) {
    std::string text;
    char byte[4];
    // At most count bytes are shown, fewer for a short report; each is two hex digits and a space,
    // which with the terminator fills the four-byte buffer exactly.
    for (size_t i = 0; i < std::min(count, r.size()); ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", r[i]);
        text += byte;
    }
    return text;
}

void Plot(const std::vector<std::pair<double, int>>& points, double endMs) {
    constexpr int Columns = 72;
    constexpr int Rows = 11;
    std::vector<std::string> grid(Rows, std::string(Columns, ' '));
    // Each column holds the force of the last report at or before its time.
    int level = 0;
    size_t next = 0;
    for (int c = 0; c < Columns; ++c) {
        // Column c reaches (c + 1) / 72 of the run, so the last column reaches endMs.
        const double t = endMs * (c + 1) / Columns;
        while (next < points.size() && points[next].first <= t)
            level = points[next++].second;
        // With 11 rows the middle is row 5: level 127 gives row 0, -127 gives row 10, and 64 gives
        // 5 - 320 / 127 = 3 after integer division.
        const int row = (Rows - 1) / 2 - level * ((Rows - 1) / 2) / 127;
        grid[static_cast<size_t>(std::clamp(row, 0, Rows - 1))][static_cast<size_t>(c)] = '*';
    }
    std::printf("\nforce on X over time (+127 top, 0 middle, -127 bottom; %.0f ms across)\n",
                endMs);
    for (int r = 0; r < Rows; ++r)
        std::printf("%5s |%s|\n",
                    r == 0          ? "+127"
                    : r == Rows / 2 ? "0"
                    : r == Rows - 1 ? "-127"
                                    : "",
                    grid[static_cast<size_t>(r)].c_str());
}

} // namespace

int main(int argc, char** argv) {
    // With no argument the legacy wheel model runs; "list" only prints the model names.
    const std::string wanted = argc > 1 ? argv[1] : "legacy-wheel";
    if (wanted == "list") {
        for (const Model& m : Models)
            std::printf("%s\n", m.name);
        return 0;
    }
    const Model* model = nullptr;
    for (const Model& m : Models)
        if (wanted == m.name)
            model = &m;
    // An unknown name prints the choices and exits with 2 before the module is touched.
    if (model == nullptr) {
        std::printf("unknown model '%s'; models:", wanted.c_str());
        for (const Model& m : Models)
            std::printf(" %s", m.name);
        std::printf("\n");
        return 2;
    }
    // The demo has no DllMain of its own, so it attaches the module itself, passing the
    // executable's handle.
    LegacyModuleProcessAttach(GetModuleHandleW(nullptr));

    const LegacyClassEntry& entry = LegacyClassTable::Entries()[model->entry];
    const std::wstring clsid = Norv::clsid_to_wstring(entry.clsid);
    {
        Norv::RegistryEntry key;
        // The registry is only read to report whether this class is registered. The demo goes on
        // either way, printing "no" when the key or its default value is missing.
        const bool registered =
            key.open(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Classes\\CLSID\\" + clsid + L"\\InProcServer32", KEY_READ);
        const Norv::RegistryValue path = registered ? key.read_value(L"") : Norv::RegistryValue{};
        std::printf("model %s: class \"%ls\" %ls\n  registered in this prefix: %ls\n", model->name,
                    entry.friendlyName, clsid.c_str(),
                    std::holds_alternative<std::wstring>(path)
                        ? std::get<std::wstring>(path).c_str()
                        : L"no");
    }

    // The reports sent to this simulated device are read back, with their times, after the run.
    SimulatedLegacyDevice device(model->product);
    // A 16-bit axis as the newer devices report it.
    device.locator.joysticks[0].x = {DI_OK, 0, 32768, 65535};
    device.locator.joysticks[0].y = {DI_OK, 0, 32768, 65535};
    IClassFactory* factory = nullptr;
    IDirectInputEffectDriver* driver = nullptr;
    // CreateInstance runs only if the class object was obtained; either failure ends the demo with
    // 1.
    if (FAILED(DllGetClassObject(entry.clsid, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IDirectInputEffectDriver,
                                       reinterpret_cast<void**>(&driver)))) {
        std::printf("the driver class could not be made\n");
        return 1;
    }
    factory->Release();
    // Announcing external id 0 makes the model's device in slot 0, which every later call
    // addresses.
    driver->DeviceID(0x800, 0, TRUE, 0, nullptr);

    struct Phase {
        const char* what;
        DWORD type;
        double start;
    };
    std::vector<Phase> phases;
    // Returns the time of the latest report so far, or 0 before any; each phase is stamped with it
    // as its start.
    const auto now = [&] {
        const auto times = device.Times();
        return times.empty() ? 0.0 : times.back();
    };
    // Each phase downloads and starts the effect in one call and lets it play for ms. It then
    // stops and destroys the effect and waits 60 ms before the next phase; return codes are not
    // checked.
    const auto play = [&](const char* what, DWORD type, EffectBuilder& effect, int ms) {
        phases.push_back({what, type, now()});
        DWORD handle = 0;
        driver->DownloadEffect(0, type, &handle, effect.Get(),
                               EffectBuilder::kAllParameters | DIEP_START);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        driver->StopEffect(0, handle);
        driver->DestroyEffect(0, handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 6000 out of the nominal 10000 is the 60 % named below; direction 9000 is 90 degrees in
    // hundredths of a degree.
    DICONSTANTFORCE constant{6000};
    EffectBuilder push;
    push.Polar(9000).TypeSpecific(constant);
    play("constant force, 60 % toward +X", 0, push, 300);

    // Fields in order: offset 0, positive and negative coefficients 8000 (80 %), both saturations
    // 10000, dead band 1000 (10 %).
    DICONDITION spring{0, 8000, 8000, 10000, 10000, 1000};
    EffectBuilder centre;
    centre.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(spring);
    play("spring, coefficient 80 %, dead band 10 %", 7, centre, 200);

    // Magnitude 10000, offset and phase 0; the period is given in microseconds.
    DIPERIODIC sine{10000, 0, 0, 400000}; // full magnitude, 400 ms period
    EffectBuilder wave;
    wave.Polar(9000).TypeSpecific(sine);
    play("sine, 400 ms period", 3, wave, 800);

    // Removing id 0 drops the device before the driver's last reference is released; the reports
    // are read only after the pause below.
    driver->DeviceID(0x800, 0, FALSE, 0, nullptr);
    driver->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const auto reports = device.Reports();
    const auto times = device.Times();
    std::printf("\n%zu reports received by the simulated %s\n", reports.size(), model->name);
    std::printf("  time ms  report bytes              X force\n");
    std::vector<std::pair<double, int>> points;
    size_t phase = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        // A phase heading prints just before the first report at or after the phase's start; a
        // phase with no later report gets no heading.
        while (phase < phases.size() && phases[phase].start <= times[i]) {
            std::printf("  -- %s\n", phases[phase].what);
            ++phase;
        }
        const std::optional<int> force = ForceOf(model->kind, reports[i]);
        // Only reports that carry a force are plotted; the rest are listed as condition/config
        // lines.
        if (force)
            points.emplace_back(times[i], *force);
        std::printf("  %7.1f  %-24s %s\n", times[i], Hex(reports[i], 8).c_str(),
                    force ? std::to_string(*force).c_str() : "(condition/config)");
    }
    // No reports means no plot, since there is no time span to draw.
    if (!times.empty())
        Plot(points, times.back());
    LegacyModuleProcessDetach();
    return 0;
}
