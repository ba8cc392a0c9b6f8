// Display game data 0x8130: the descriptor list read once, the lengths it
// announces, the set-layout frames of every layout with texts cut and
// zero-filled to their fields, and the errors. Expected bytes are worked out by
// hand from the wire format; the simulated wheel only lists descriptors.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/wheel/interfaces/IFeature8130DisplayGameData.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"
#include "tests/sim/SimWheelDisplay.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {

using portix::ErrorCode;
using portix::IFeature8130DisplayGameData;
using Display = IFeature8130DisplayGameData;

// A wheel with a display that lists `descriptors`, and the feature on it.
struct DisplayWheel {
    // Installs a display on the simulated wheel, makes the fake device forward its requests there,
    // and creates the feature at the display's feature index.
    explicit DisplayWheel(std::vector<SimLayoutDescriptor> descriptors,
                          std::shared_ptr<FakeDevice> on = ffbtest::features::make_device())
        : device(std::move(on)) {
        display = install_wheel_display(*simulated, std::move(descriptors));
        device->forward_to(simulated);
        feature = device->make<IFeature8130DisplayGameData>(0x8130, display->feature_index());
    }

    // The frames sent after the descriptor list was read.
    std::vector<Bytes> frames_after_load() {
        std::vector<Bytes> out;
        for (const auto& f : device->frames()) {
            // The high nibble of byte 3 is the function number. The count request (0x01) and
            // descriptor requests (0x11) are dropped. Set-layout (0x31) and idle (0x21) frames are
            // kept.
            if ((f[3] >> 4) >= 2) {
                out.push_back(f);
            }
        }
        return out;
    }

    // Declared first, so its default initializer runs before the constructor body installs the
    // display on it.
    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimWheelDisplay> display;
    std::shared_ptr<FakeDevice> device;
    std::shared_ptr<IFeature8130DisplayGameData> feature;
};

// One descriptor of every layout, A to J.
std::vector<SimLayoutDescriptor> every_layout() {
    // Each entry is layout id, type, then four length bytes. Types 1 to 10 are layouts A to J. The
    // ids differ from the types, so a frame shows which descriptor it used.
    return {
        {5, 1, 0, 0, 0, 0},  {6, 2, 0, 0, 0, 0},   {8, 3, 0, 0, 0, 0},  {7, 4, 12, 0, 0, 0},
        {9, 5, 4, 6, 0, 0},  {10, 6, 3, 2, 0, 0},  {11, 7, 2, 3, 0, 0}, {12, 8, 4, 8, 0, 0},
        {13, 9, 1, 2, 3, 4}, {14, 10, 2, 1, 4, 3},
    };
}

// Appends the text, then the given number of zero bytes; D's "RPM" with 9 zeros fills its 12-byte
// field.
Bytes with_text(Bytes head, const std::string& text, std::size_t zeros = 0) {
    head.insert(head.end(), text.begin(), text.end());
    head.resize(head.size() + zeros, 0);
    return head;
}

namespace {

using SetOp = std::function<bool(Display&)>;

TEST(Feature8130DisplayGameData, ReadsTheDescriptorListOnceWithItsFirstQuery) {
    // Two descriptors, so loading takes one count request and two descriptor requests.
    DisplayWheel w({{5, 1, 0, 0, 0, 0}, {7, 4, 12, 0, 0, 0}});
    const std::uint8_t i = w.display->feature_index();
    EXPECT_TRUE(w.feature->IsLayoutASupported());
    EXPECT_FALSE(w.feature->IsLayoutBSupported());
    Display::OneLength d{};
    EXPECT_TRUE(w.feature->IsLayoutDSupported(&d));
    const auto requests = w.device->requests();
    // The later B and D queries add no requests, because only the first query reads the list.
    ASSERT_EQ(requests.size(), 3u);
    // Count request: function 0 with no data, sent with cache mode 1.
    EXPECT_EQ(requests[0].frame, (Bytes{0x10, 0xFF, i, 0x01, 0x00}));
    EXPECT_EQ(requests[0].cache_mode, 1);
    // Descriptor requests are function 1 with the descriptor index, 0 then 1, sent with cache mode
    // 0.
    EXPECT_EQ(requests[1].frame, (Bytes{0x10, 0xFF, i, 0x11, 0x00}));
    EXPECT_EQ(requests[1].cache_mode, 0);
    EXPECT_EQ(requests[2].frame, (Bytes{0x10, 0xFF, i, 0x11, 0x01}));
}

TEST(Feature8130DisplayGameData, SetLayoutFrames) {
    struct Case {
        const char* what;
        SetOp op;
        Bytes payload; // after [0x1x, 0xFF, index, 0x31]
    } cases[] = {
        {"A", [](Display& f) { return f.SetLayoutA(); }, {0x05}},
        {"B", [](Display& f) { return f.SetLayoutB(); }, {0x06}},
        {"C", [](Display& f) { return f.SetLayoutC(200); }, {0x08, 0xC8}},
        {"D: levels, then the text zero-filled to 12",
         [](Display& f) {
             // Levels 10 and 20 become 0x0A and 0x14; "RPM" takes 3 of D's 12 bytes and the other
             // 9 are zeros.
             return f.SetLayoutD({10, 20, "RPM"});
         },
         with_text({0x07, 0x0A, 0x14}, "RPM", 9)},
        {"D: a longer text is cut to its 12",
         [](Display& f) {
             // Only the first 12 of the 20 characters are sent, with no terminating zero.
             return f.SetLayoutD({0, 255, "ABCDEFGHIJKLMNOPQRST"});
         },
         with_text({0x07, 0x00, 0xFF}, "ABCDEFGHIJKL")},
        {"E: text1 in byte 3's 6, then text2 in byte 2's 4",
         [](Display& f) {
             // E's descriptor lists 4 then 6, but text1 takes the 6 from byte 3: "abcdefgh" is cut
             // to "abcdef" and "wxyz12" to "wxyz".
             return f.SetLayoutE({1, 2, "abcdefgh", "wxyz12"});
         },
         with_text({0x09, 0x01, 0x02}, "abcdefwxyz")},
        {"F: text1 in 3, text2 in 2",
         [](Display& f) {
             // F's lengths are 3 and 2: "abcd" is cut to "abc", and "xy" fills its 2 bytes.
             return f.SetLayoutF({"abcd", "xy"});
         },
         with_text({0x0A}, "abcxy")},
        {"G: text1 in 2, text2 in 3",
         [](Display& f) {
             // G's lengths are 2 and 3: "a" plus one zero, then "bcde" cut to "bcd".
             return f.SetLayoutG({"a", "bcde"});
         },
         Bytes{0x0B, 'a', 0, 'b', 'c', 'd'}},
        {"H: text2 in 4 first, then text1 in 8",
         [](Display& f) {
             // H sends text2 first, zero-filled to 4 bytes, then text1 zero-filled to 8.
             return f.SetLayoutH({"t1", "t2"});
         },
         Bytes{0x0C, 't', '2', 0, 0, 't', '1', 0, 0, 0, 0, 0, 0}},
        {"I: text2, text1, text4, text3",
         [](Display& f) {
             // I's text lengths are 2, 1, 4, 3. In send order: "BB" cut to "B", "A" plus a zero,
             // "DDDD" cut to "DDD", "CCC" plus a zero.
             return f.SetLayoutI({"A", "BB", "CCC", "DDDD"});
         },
         Bytes{0x0D, 'B', 'A', 0, 'D', 'D', 'D', 'C', 'C', 'C', 0}},
        {"J: text2, text1, text4, text3",
         [](Display& f) {
             // J's text lengths are 1, 2, 3, 4, sent in the same order. "BB", "A", "DDDD" and
             // "CCC" each fill their fields exactly.
             return f.SetLayoutJ({"A", "BB", "CCC", "DDDD"});
         },
         Bytes{0x0E, 'B', 'B', 'A', 'D', 'D', 'D', 'D', 'C', 'C', 'C'}},
        {"J: empty texts are all zeros", [](Display& f) { return f.SetLayoutJ({}); },
         Bytes{0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"idle", [](Display& f) { return f.SetIdle(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayWheel w(every_layout());
        EXPECT_TRUE(c.op(*w.feature));
        const auto sent = w.frames_after_load();
        ASSERT_EQ(sent.size(), 1u);
        const std::uint8_t i = w.display->feature_index();
        const bool idle = c.payload.empty();
        // Payloads over 3 bytes go in report 0x11, shorter ones in 0x10. Idle is function 2 (0x21)
        // with no payload; set-layout is function 3 (0x31). For example, A gives 10 FF i 31 05.
        Bytes expected{static_cast<std::uint8_t>(c.payload.size() > 3 ? 0x11 : 0x10), 0xFF, i,
                       static_cast<std::uint8_t>(idle ? 0x21 : 0x31)};
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(sent[0], expected);
        if (!idle) {
            ASSERT_TRUE(w.display->shown());
            // The simulated display records payload byte 0 as the id of the layout shown.
            EXPECT_EQ(w.display->shown()->layout_id, c.payload[0]);
        } else {
            EXPECT_TRUE(w.display->idle());
        }
    }
}

// The lengths come back in text order, not descriptor byte order. E's bytes 4, 6 give {6, 4} and
// H's give {8, 4}, while F and G keep theirs. I's bytes 1, 2, 3, 4 give {2, 1, 4, 3}, and J's
// bytes 2, 1, 4, 3 give {1, 2, 3, 4}.
TEST(Feature8130DisplayGameData, AnnouncedFieldLengthsInRecordOrder) {
    DisplayWheel w(every_layout());
    Display::OneLength d{};
    Display::TwoLengths e{}, f{}, g{}, h{};
    Display::FourLengths i{}, j{};
    EXPECT_TRUE(w.feature->IsLayoutASupported());
    EXPECT_TRUE(w.feature->IsLayoutBSupported());
    EXPECT_TRUE(w.feature->IsLayoutCSupported());
    ASSERT_TRUE(w.feature->IsLayoutDSupported(&d));
    ASSERT_TRUE(w.feature->IsLayoutESupported(&e));
    ASSERT_TRUE(w.feature->IsLayoutFSupported(&f));
    ASSERT_TRUE(w.feature->IsLayoutGSupported(&g));
    ASSERT_TRUE(w.feature->IsLayoutHSupported(&h));
    ASSERT_TRUE(w.feature->IsLayoutISupported(&i));
    ASSERT_TRUE(w.feature->IsLayoutJSupported(&j));
    EXPECT_EQ(d, (Display::OneLength{12}));
    EXPECT_EQ(e, (Display::TwoLengths{6, 4}));
    EXPECT_EQ(f, (Display::TwoLengths{3, 2}));
    EXPECT_EQ(g, (Display::TwoLengths{2, 3}));
    EXPECT_EQ(h, (Display::TwoLengths{8, 4}));
    EXPECT_EQ(i, (Display::FourLengths{2, 1, 4, 3}));
    EXPECT_EQ(j, (Display::FourLengths{1, 2, 3, 4}));
    // Null pointers: only the answer.
    EXPECT_TRUE(w.feature->IsLayoutDSupported(nullptr));
    EXPECT_TRUE(w.feature->IsLayoutJSupported(nullptr));
}

TEST(Feature8130DisplayGameData, DescriptorListCases) {
    struct Case {
        const char* what;
        std::vector<SimLayoutDescriptor> list;
        std::string supported; // letters of the supported layouts
        std::size_t descriptor_requests;
    } cases[] = {
        {"a type-0 descriptor ends the list",
         {{5, 1, 0, 0, 0, 0}, {7, 4, 12, 0, 0, 0}, {9, 0, 0, 0, 0, 0}, {3, 2, 0, 0, 0, 0}},
         "AD",
         3},
        {"unknown types are skipped",
         {{1, 11, 0, 0, 0, 0}, {2, 0xFF, 0, 0, 0, 0}, {3, 2, 0, 0, 0, 0}},
         "B",
         3},
        {"J without I", {{14, 10, 2, 1, 4, 3}}, "J", 1},
        {"no descriptors", {}, "", 0},
        // A layout whose request would not fit one report could never be set;
        // its lengths would wrap an 8-bit total (3 + 254 = 1).
        {"D of 13 characters fills a report", {{7, 4, 13, 0, 0, 0}}, "D", 1},
        {"D of 14 characters does not fit", {{7, 4, 14, 0, 0, 0}}, "", 1},
        {"D of 254 characters", {{7, 4, 254, 0, 0, 0}}, "", 1},
        {"E whose lengths wrap", {{9, 5, 255, 255, 0, 0}}, "", 1},
        {"H of 8 and 8 does not fit", {{12, 8, 8, 8, 0, 0}}, "", 1},
        {"I of four 4s does not fit", {{13, 9, 4, 4, 4, 4}}, "", 1},
        {"J of 15 characters fits", {{14, 10, 4, 4, 4, 3}}, "J", 1},
        {"an unusable descriptor leaves the earlier one of its type",
         {{7, 4, 12, 0, 0, 0}, {8, 4, 200, 0, 0, 0}},
         "D",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayWheel w(c.list);
        const bool answers[] = {
            w.feature->IsLayoutASupported(),        w.feature->IsLayoutBSupported(),
            w.feature->IsLayoutCSupported(),        w.feature->IsLayoutDSupported(nullptr),
            w.feature->IsLayoutESupported(nullptr), w.feature->IsLayoutFSupported(nullptr),
            w.feature->IsLayoutGSupported(nullptr), w.feature->IsLayoutHSupported(nullptr),
            w.feature->IsLayoutISupported(nullptr), w.feature->IsLayoutJSupported(nullptr),
        };
        std::string supported;
        // Collects the letter of each layout that answered true: A for index 0 through J for index
        // 9.
        for (int k = 0; k < 10; ++k) {
            if (answers[k]) {
                supported += static_cast<char>('A' + k);
            }
        }
        EXPECT_EQ(supported, c.supported);
        // The count request, plus one per descriptor read. In the last case both are read, and the
        // second one's 200 characters leave the first D in place.
        EXPECT_EQ(w.device->requests().size(), 1 + c.descriptor_requests);
    }
}

TEST(Feature8130DisplayGameData, LaterDescriptorOfATypeWins) {
    // Two usable type-3 descriptors, ids 8 then 4; SetLayoutC must send 4, from the later one.
    DisplayWheel w({{8, 3, 0, 0, 0, 0}, {4, 3, 0, 0, 0, 0}});
    ASSERT_TRUE(w.feature->SetLayoutC(1));
    const auto sent = w.frames_after_load();
    ASSERT_FALSE(sent.empty());
    ASSERT_GT(sent.back().size(), 4u);
    // Byte 4 is the first payload byte, the layout id.
    EXPECT_EQ(sent.back()[4], 0x04);
}

TEST(Feature8130DisplayGameData, UnsupportedLayoutSendsNothing) {
    // The type-0 descriptor ends the list, so the D after it is never read, and B and J are never
    // listed.
    DisplayWheel w({{5, 1, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 0}, {7, 4, 12, 0, 0, 0}});
    ASSERT_TRUE(w.feature->IsLayoutASupported()); // the list is read
    // Set beforehand so the last check shows the refused sets leave the last error as it was.
    portix::set_last_error_code(ErrorCode::WrongType);
    EXPECT_FALSE(w.feature->SetLayoutD({1, 2, "x"}));
    EXPECT_FALSE(w.feature->SetLayoutB());
    EXPECT_FALSE(w.feature->SetLayoutJ({}));
    // Each refusal sends no frame.
    EXPECT_TRUE(w.frames_after_load().empty());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::WrongType);
}

TEST(Feature8130DisplayGameData, ConcurrentFirstQueriesReadTheListOnce) {
    FakeDevice::Options options;
    options.software_id = 1;
    options.executor = FakeDevice::ExecutorKind::JobQueue;
    // Jobs run on a queue and answers complete there, so the four threads' first queries can
    // overlap.
    options.complete_on_executor = true;
    DisplayWheel w(every_layout(), FakeDevice::create(options));
    std::vector<int> answers(4, 0);
    // A deque keeps each thread in place as more are added, so no element is ever moved.
    std::deque<BoundedThread> games;
    for (std::size_t t = 0; t < answers.size(); ++t) {
        games.emplace_back(
            [&, t] {
                Display::TwoLengths lengths{};
                // True only if H is supported, reports text1's length as 8, and the set succeeds;
                // the && skips the set once a check fails.
                answers[t] = w.feature->IsLayoutHSupported(&lengths) && lengths[0] == 8 &&
                             w.feature->SetLayoutH({"a", "b"});
            },
            "a game's thread");
    }
    for (auto& g : games) {
        g.join();
    }
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 1, 1}));
    // One count, ten descriptors, four set requests.
    EXPECT_EQ(w.device->requests().size(), 1u + 10u + 4u);
}

// ---- failures, scripted ----

// A feature at index 7 of a scripted fake device.
struct ScriptedDisplay {
    // No simulated display: every answer, including the descriptor list, comes from scripted
    // outcomes, at feature index 7.
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<IFeature8130DisplayGameData> feature =
        device->make<IFeature8130DisplayGameData>(0x8130, 0x07);
};

TEST(Feature8130DisplayGameData, FailedLoadIsNotRetried) {
    // Each case scripts only the load. A failed request ends the load, keeps what was already
    // read, and the list is never asked for again.
    struct Case {
        const char* what;
        std::vector<FakeOutcome> load;
        std::string supported;
    } cases[] = {
        {"count request fails", {FakeOutcome::device_error(4)}, ""},
        {"count request gets no answer", {FakeOutcome::failure(ErrorCode::NoResponse)}, ""},
        {"a descriptor request fails: the earlier ones stay",
         {FakeOutcome::payload({3}), FakeOutcome::payload({5, 1}), FakeOutcome::device_error(2)},
         "A"},
        {"a short descriptor answer is zero-filled to six bytes",
         {FakeOutcome::payload({1}), FakeOutcome::payload({7, 4, 12}, false)},
         "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplay s;
        for (const auto& o : c.load) {
            s.device->script(o);
        }
        std::string supported;
        supported += s.feature->IsLayoutASupported() ? "A" : "";
        supported += s.feature->IsLayoutDSupported(nullptr) ? "D" : "";
        EXPECT_EQ(supported, c.supported);
        // One request per scripted outcome, because loading stops at the failure or at the count.
        EXPECT_EQ(s.device->requests().size(), c.load.size());
        // A second query asks nothing.
        s.feature->IsLayoutBSupported();
        EXPECT_EQ(s.device->requests().size(), c.load.size());
    }
}

TEST(Feature8130DisplayGameData, SetFailures) {
    struct Case {
        const char* what;
        FakeOutcome answer;
        ErrorCode error;
    } cases[] = {
        {"device error", FakeOutcome::device_error(5), ErrorCode::Vxp20NotAllowed},
        {"no answer", FakeOutcome::failure(ErrorCode::NoResponse), ErrorCode::NoResponse},
        {"answer of another feature index",
         FakeOutcome::frame({0x10, 0xFF, 0x08, 0x31, 0x00, 0x00, 0x00}), ErrorCode::Failure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplay s;
        // A count of 1 and one layout-A descriptor, so SetLayoutA reaches the device and meets the
        // scripted answer.
        s.device->script(FakeOutcome::payload({1}));
        s.device->script(FakeOutcome::payload({5, 1}));
        s.device->script(c.answer);
        EXPECT_FALSE(s.feature->SetLayoutA());
        // A device error becomes Vxp20NotAllowed, NoResponse passes unchanged, and an answer for
        // index 8 instead of 7 becomes Failure.
        EXPECT_EQ(portix::last_error_status().code, c.error);

        // This fixture gets only the answer itself, with no descriptor list scripted.
        ScriptedDisplay idle;
        // The frame case is rebuilt with idle's function byte 0x21, still at index 8; the other
        // outcomes are reused as they are.
        idle.device->script(c.answer.kind() == FakeOutcome::Kind::Frame
                                ? FakeOutcome::frame({0x10, 0xFF, 0x08, 0x21, 0, 0, 0})
                                : c.answer);
        EXPECT_FALSE(idle.feature->SetIdle());
        EXPECT_EQ(portix::last_error_status().code, c.error);
    }
}

} // namespace
} // namespace ffbtest::features
