// Firmware properties (0x1F1F): the property list, each property's name,
// kind, value and range (little-endian on the wire), value events, and the
// property objects a client keeps. Expected bytes are worked out by hand from
// the wire format.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/power_lighting/Feature1F1FFirmwareProperties.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Property = IFeature1F1FFirmwareProperty;

// Feature index of the firmware-properties feature; every expected frame is built from it.
constexpr std::uint8_t kIndex = 13;

Bytes le32(std::uint32_t v) {
    // Low byte first: 0x0D0C0B0A becomes 0A 0B 0C 0D.
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

std::uint32_t bits_of(float f) {
    // Copies the float's raw IEEE bits: 2.5f gives 0x40200000, which le32 sends as 00 00 20 40.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

Bytes join(std::vector<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The info reply of property `id`: kind byte, flags byte, value, minimum,
// maximum (each little-endian), padded to 16 bytes.
Bytes info(std::uint8_t id, std::uint8_t type, std::uint8_t flags, std::uint32_t value,
           std::uint32_t min = 0, std::uint32_t max = 0) {
    // The value starts at byte 3 and each field is four bytes, so the content ends at byte 15 and
    // resize adds one zero byte.
    auto out = join({{id, type, flags}, le32(value), le32(min), le32(max)});
    out.resize(16, 0);
    return out;
}

// Trims a reply to count bytes, used below to build a 15-byte reply one short of a full info
// reply.
Bytes first_bytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature1F1FFirmwareProperties> feature =
        device->make<Feature1F1FFirmwareProperties>(0x1F1F, kIndex);

    // Builds a new property object bound to the feature. It is not one of the feature's listed
    // properties.
    std::shared_ptr<Property> property(std::uint32_t id) {
        return std::make_shared<Feature1F1FFirmwareProperty>(feature, id);
    }

    // Reads a list of integer properties taking `value_size` bytes in events.
    void read_integers(std::uint8_t count, std::uint8_t value_size = 4) {
        // Replies follow ReadProperties' order: the count, then for each id a name reply {id, 'p'}
        // and an info reply. That info reply's kind byte is value_size, with flags 0 (an integer
        // without a range).
        device->script(FakeOutcome::payload({count}));
        for (std::uint8_t id = 0; id < count; ++id) {
            device->script(FakeOutcome::payload({id, 'p'}));
            device->script(FakeOutcome::payload(info(id, value_size, 0x00, 0)));
        }
        // Capturing stdout hides the lines ReadProperties prints. clear_requests empties the frame
        // record so later frame checks start clean.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(feature->ReadProperties());
        testing::internal::GetCapturedStdout();
        device->clear_requests();
    }
};

TEST(FirmwarePropertiesFeature, RequestFrames) {
    struct Case {
        const char* operation;
        std::function<bool(Fixture&)> call;
        std::vector<Bytes> replies;
        std::vector<Bytes> frames;
    } cases[] = {
        {"GetPropertyCount",
         [](Fixture& f) {
             std::uint32_t count = 0;
             return f.feature->GetPropertyCount(&count);
         },
         {{0x03}},
         {request_frame(kIndex, 0)}},
        {"GetPropertyInfo(2)",
         [](Fixture& f) { return f.feature->GetPropertyInfo(f.property(2).get()); },
         {info(2, 0x24, 0, 0)},
         {request_frame(kIndex, 1, {0x02})}},
        {"GetPropertyName(0x102): the id's low byte",
         [](Fixture& f) { return f.feature->GetPropertyName(f.property(0x102).get()); },
         {{0x02}},
         {request_frame(kIndex, 2, {0x02})}},
        {"GetPropertyValue(2)",
         [](Fixture& f) { return f.feature->GetPropertyValue(f.property(2).get()); },
         {{0x02}},
         {request_frame(kIndex, 3, {0x02, 0xFF})}},
        {"SetIntValue(7) of integer property 3",
         [](Fixture& f) {
             auto p = f.property(3);
             p->SetInfo(false, false, false, 0x04);
             // The frame holds id 03, byte 04, then 7 in four little-endian bytes, then FF, then
             // nine zero bytes to make 16.
             return p->SetIntValue(7);
         },
         {{0x03}},
         {request_frame(kIndex, 4,
                        join({{0x03, 0x04, 0x07, 0x00, 0x00, 0x00, 0xFF}, Bytes(9, 0)}))}},
        {"SetFloatValue(2.5) of float property 4",
         [](Fixture& f) {
             auto p = f.property(4);
             p->SetInfo(false, false, false, 0x14);
             return p->SetFloatValue(2.5f);
         },
         {{0x04}},
         {request_frame(kIndex, 4,
                        join({{0x04, 0x04, 0x00, 0x00, 0x20, 0x40, 0xFF}, Bytes(9, 0)}))}},
        {"SetPropertyValue of a property without a value",
         [](Fixture& f) {
             // Kind 0x24 carries no value, so the four value bytes go out as zeros.
             auto p = f.property(5);
             p->SetInfo(false, false, false, 0x24);
             return f.feature->SetPropertyValue(p.get());
         },
         {{0x05}},
         {request_frame(kIndex, 4,
                        join({{0x05, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFF}, Bytes(9, 0)}))}},
        {"Command5 of property 2",
         [](Fixture& f) { return f.property(2)->Command5(); },
         {{0x02}},
         {request_frame(kIndex, 5, {0x02, 0xFF})}},
        {"Command6 of property 2",
         [](Fixture& f) { return f.property(2)->Command6(); },
         {{0x02}},
         {request_frame(kIndex, 6, {0x02, 0xFF})}},
        {"ReadProperties of two",
         [](Fixture& f) {
             testing::internal::CaptureStdout();
             const bool ok = f.feature->ReadProperties();
             // One "cmm: value min max" line per integer property. Without a range, min and max
             // print as the full int32 limits.
             EXPECT_EQ(testing::internal::GetCapturedStdout(),
                       "props: 2\ncmm: 0 -2147483648 2147483647\n"
                       "cmm: 0 -2147483648 2147483647\n");
             return ok;
         },
         {{0x02}, {0x00}, info(0, 4, 0, 0), {0x01}, info(1, 4, 0, 0)},
         {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x00}),
          request_frame(kIndex, 1, {0x00}), request_frame(kIndex, 2, {0x01}),
          request_frame(kIndex, 1, {0x01})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        f.device->script_payloads(c.replies);
        EXPECT_TRUE(c.call(f));
        EXPECT_EQ(f.device->frames(), c.frames);
    }
}

TEST(FirmwarePropertiesFeature, DecodesInformation) {
    const float lowest = std::numeric_limits<float>::lowest();
    const float highest = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        Bytes reply;
        bool integer, is_float, flag_a, flag_b;
        std::uint32_t value_size;
        std::int32_t value, min, max;
        float fvalue, fmin, fmax;
        std::string printed;
    } cases[] = {
        {"integer 10 in 0 to 100", info(2, 0x05, 0x01, 10, 0, 100), true, false, false, false, 5,
         10, 0, 100, 0, 0, 0, "cmm: 10 0 100\n"},
        {"integer 10 without a range", info(2, 0x05, 0x00, 10, 0, 100), true, false, false, false,
         5, 10, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         0, 0, 0, "cmm: 10 -2147483648 2147483647\n"},
        {"negative integer, both flags",
         info(2, 0x85, 0x03, std::uint32_t(-5), std::uint32_t(-9), 9), true, false, true, true, 5,
         -5, -9, 9, 0, 0, 0, "cmm: -5 -9 9\n"},
        {"float 1.5 in -2 to 8", info(2, 0x14, 0x01, bits_of(1.5f), bits_of(-2.0f), bits_of(8.0f)),
         false, true, false, false, 4, 0, 0, 0, 1.5f, -2.0f, 8.0f, ""},
        {"float without a range", info(2, 0x14, 0x00, bits_of(1.5f)), false, true, false, false, 4,
         0, 0, 0, 1.5f, lowest, highest, ""},
        {"kind 2: no value", info(2, 0x24, 0x01, 10, 0, 100), false, false, false, false, 4, 0, 0,
         0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto p = f.property(2);
        f.device->script(FakeOutcome::payload(c.reply));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(f.feature->GetPropertyInfo(p.get()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(p->IsInteger(), c.integer);
        EXPECT_EQ(p->IsFloat(), c.is_float);
        EXPECT_EQ(p->InfoFlagA(), c.flag_a);
        EXPECT_EQ(p->InfoFlagB(), c.flag_b);
        EXPECT_FALSE(p->InfoFlagC());
        EXPECT_EQ(p->ValueSize(), c.value_size);
        EXPECT_EQ(p->IntValue(), c.value);
        EXPECT_EQ(p->IntMin(), c.min);
        EXPECT_EQ(p->IntMax(), c.max);
        EXPECT_EQ(p->FloatValue(), c.fvalue);
        EXPECT_EQ(p->FloatMin(), c.fmin);
        EXPECT_EQ(p->FloatMax(), c.fmax);
    }
}

TEST(FirmwarePropertiesFeature, DecodesNamesValuesAndEchoes) {
    Fixture f;
    auto p = f.property(2);
    // Byte 0 echoes the id, and the name is the following 15 bytes, zero padding included.
    f.device->script(FakeOutcome::payload({0x02, 'A', 'B', 'C'}));
    ASSERT_TRUE(f.feature->GetPropertyName(p.get()));
    EXPECT_EQ(p->Name(), std::string("ABC") + std::string(12, '\0')) << "15 characters, untrimmed";

    p->SetInfo(false, false, false, 0x04);
    // Bytes 02 FF, then the value little-endian, decode to 0x0D0C0B0A.
    f.device->script(FakeOutcome::payload(join({{0x02, 0xFF}, le32(0x0D0C0B0A)})));
    ASSERT_TRUE(f.feature->GetPropertyValue(p.get()));
    EXPECT_EQ(p->IntValue(), 0x0D0C0B0A);

    // The device's echo of a set value is the value kept.
    f.device->script(FakeOutcome::payload(join({{0x02, 0x04}, le32(9)})));
    ASSERT_TRUE(p->SetIntValue(7));
    EXPECT_EQ(p->IntValue(), 9);
    // A failed set keeps the value asked for.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(p->SetIntValue(11));
    EXPECT_EQ(p->IntValue(), 11);
}

TEST(FirmwarePropertiesFeature, RefusesShortRepliesAndOtherPropertiesEchoes) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        ErrorCode code;
    } cases[] = {
        {"the echo of property 3", FakeOutcome::payload(info(3, 0x04, 0, 77)), ErrorCode::Success},
        {"fifteen bytes", exact_reply(first_bytes(info(2, 0x04, 0, 77), 15)),
         ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::pair<const char*, std::function<bool(Fixture&, Property*)>>> calls{
            {"info", [](Fixture& f, Property* p) { return f.feature->GetPropertyInfo(p); }},
            {"name", [](Fixture& f, Property* p) { return f.feature->GetPropertyName(p); }},
            {"value", [](Fixture& f, Property* p) { return f.feature->GetPropertyValue(p); }},
            {"set", [](Fixture& f, Property* p) { return f.feature->SetPropertyValue(p); }},
            {"command 5", [](Fixture& f, Property* p) { return f.feature->PropertyCommand5(p); }},
            {"command 6", [](Fixture& f, Property* p) { return f.feature->PropertyCommand6(p); }},
        };
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            Fixture f;
            auto p = f.property(2);
            p->SetInfo(false, false, false, 0x04);
            // A name and a zero value are set beforehand; after each rejected reply both must be
            // unchanged.
            p->AssignName("kept");
            f.device->script(c.reply);
            set_last_error_code(ErrorCode::Success);
            EXPECT_FALSE(call(f, p.get()));
            EXPECT_EQ(last_error_status().code, c.code);
            EXPECT_EQ(p->IntValue(), 0);
            EXPECT_EQ(p->Name(), "kept");
        }
    }
    Fixture f;
    // A null property makes each call fail before anything is sent.
    EXPECT_FALSE(f.feature->SetPropertyValue(nullptr));
    EXPECT_FALSE(f.feature->PropertyCommand5(nullptr));
    EXPECT_FALSE(f.feature->PropertyCommand6(nullptr));
    EXPECT_FALSE(f.feature->GetPropertyInfo(nullptr));
    EXPECT_TRUE(f.device->frames().empty());
}

TEST(FirmwarePropertiesFeature, ReadPropertiesBuildsTheListAndStopsAtAFailure) {
    Fixture f;
    f.read_integers(3);
    ASSERT_EQ(f.feature->PropertyCount(), 3u);
    // The property is held outside the list, so it stays alive after later reads replace the list.
    auto kept = f.feature->Property(2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Id(), 2u);
    // Name reply {id, 'p'} gives 'p' plus fourteen zero characters, 15 in all.
    EXPECT_EQ(kept->Name(), std::string("p") + std::string(14, '\0'));
    EXPECT_FALSE(f.feature->Property(3));

    // Nothing listed: an empty list.
    f.device->script(FakeOutcome::payload({0x00}));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.feature->ReadProperties());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "props: 0\n");
    EXPECT_EQ(f.feature->PropertyCount(), 0u);

    // A property kept from an earlier list still works through the feature.
    f.device->script(FakeOutcome::payload(join({{0x02, 0xFF}, le32(42)})));
    EXPECT_TRUE(f.feature->GetPropertyValue(kept.get()));
    EXPECT_EQ(kept->IntValue(), 42);

    // The second property's information fails: the list holds the count, the
    // entries after the failure are empty.
    f.device->script_payloads({{0x03}, {0x00}, info(0, 4, 0, 0), {0x01}});
    f.device->script(FakeOutcome::device_error(5));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(f.feature->ReadProperties());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "props: 3\ncmm: 0 -2147483648 2147483647\n");
    EXPECT_EQ(f.feature->PropertyCount(), 3u);
    EXPECT_TRUE(f.feature->Property(1));
    EXPECT_FALSE(f.feature->Property(2));
}

class Changes : public Subscriber<IIFeature1F1FFirmwareProperty::Notification> {
public:
    // Counts deliveries only; the payload comes from reading the property's value.
    void onPropertyChanged() override { ++count; }
    int count = 0;
};

TEST(FirmwarePropertiesFeature, ValueEventsUpdateAndNotifyTheirProperties) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<int> notified;
        std::vector<std::int32_t> values;
    } cases[] = {
        {"property 1",
         0,
         join({{0x01, 0x04, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF}, Bytes(9, 0)}),
         {0, 1, 0},
         {0, 0x0D0C0B0A, 0}},
        {"properties 2 and 0, then the end of the list",
         0,
         join({{0x02, 0x00}, le32(5), {0x00, 0x00}, le32(6), {0xFF, 0x01, 0x00}, le32(7)}),
         {1, 0, 1},
         {6, 0, 5}},
        {"a property beyond the list ends the walk",
         0,
         join({{0x07, 0x00}, le32(5), {0x00, 0x00}, le32(6), Bytes(4, 0)}),
         {0, 0, 0},
         {0, 0, 0}},
        {"event 1",
         1,
         join({{0x01, 0x04, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF}, Bytes(9, 0)}),
         {0, 0, 0},
         {0, 0, 0}},
        // 16 bytes: the third entry's value would lie at bytes 14 to 17.
        {"an entry cut off by the end of the payload",
         0,
         join({{0x00, 0x00}, le32(1), {0x01, 0x00}, le32(2), {0x02, 0x00, 0x33, 0x33}}),
         {1, 1, 0},
         {1, 2, 0}},
        {"the last entry's value ending with the payload",
         0,
         join({{0x00, 0x00}, le32(1), {0x01, 0x00}, le32(2), {0x02, 0x00}, le32(3)}),
         {1, 1, 1},
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.read_integers(3);
        auto labels = std::make_shared<LabelExecutor>();
        std::vector<std::unique_ptr<Changes>> changes;
        for (std::uint32_t i = 0; i < 3; ++i) {
            const auto property = f.feature->Property(i);
            ASSERT_NE(property, nullptr) << "property " << i;
            changes.push_back(std::make_unique<Changes>());
            changes.back()->subscribe(property, executor(labels));
        }
        // Each updated property gets exactly one notification and each untouched one none, all
        // routed through the labelling executor.
        f.feature->dispatch_report(c.event, c.payload);
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(changes[i]->count, c.notified[i]) << "property " << i;
            const auto property = f.feature->Property(i);
            ASSERT_NE(property, nullptr) << "property " << i;
            EXPECT_EQ(property->IntValue(), c.values[i]) << "property " << i;
        }
        for (const auto& label : labels->labels()) {
            EXPECT_EQ(label, "IFeature1F1FFirmwareProperty::Notification::onPropertyChanged");
        }
    }
}

TEST(FirmwarePropertiesFeature, EventStepsFollowTheValueSizeOfTheInformation) {
    Fixture f;
    // Value size 6: the next entry starts 8 bytes on, though 4 are read.
    f.read_integers(2, 6);
    f.feature->dispatch_report(
        0, join({{0x00, 0x00}, le32(3), {0xEE, 0xEE}, {0x01, 0x00}, le32(4), Bytes(4, 0)}));
    for (const auto& [index, value] : {std::pair{0u, 3}, std::pair{1u, 4}}) {
        const auto property = f.feature->Property(index);
        ASSERT_NE(property, nullptr) << "property " << index;
        EXPECT_EQ(property->IntValue(), value) << "property " << index;
    }
}

TEST(FirmwarePropertiesFeature, APropertyOutlivingItsFeatureSendsNothing) {
    auto f = std::make_unique<Fixture>();
    f->read_integers(1);
    auto kept = f->feature->Property(0);
    ASSERT_NE(kept, nullptr);
    std::weak_ptr<FakeDevice> device = f->device;
    // Destroying the fixture releases the feature and device, leaving only the property.
    f.reset();
    ASSERT_FALSE(device.lock());
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(kept->SetIntValue(3));
    // With the device gone, the set fails with DeviceRemoved and sends nothing. The asked-for
    // value 3 is still kept, as after any failed set.
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
    EXPECT_FALSE(kept->Command5());
    EXPECT_EQ(kept->IntValue(), 3);
}

TEST(FirmwarePropertiesFeature, RequestFailuresPassThrough) {
    Fixture f;
    auto p = f.property(1);
    std::uint32_t count = 0;
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetPropertyCount", 0, [&] { return f.feature->GetPropertyCount(&count); }},
            {"GetPropertyInfo", 1, [&] { return f.feature->GetPropertyInfo(p.get()); }},
            {"GetPropertyName", 2, [&] { return f.feature->GetPropertyName(p.get()); }},
            {"GetPropertyValue", 3, [&] { return f.feature->GetPropertyValue(p.get()); }},
            {"SetPropertyValue", 4, [&] { return f.feature->SetPropertyValue(p.get()); }},
            {"PropertyCommand5", 5, [&] { return f.feature->PropertyCommand5(p.get()); }},
            {"PropertyCommand6", 6, [&] { return f.feature->PropertyCommand6(p.get()); }},
            {"ReadProperties", 0, [&] { return f.feature->ReadProperties(); }},
        });
}

} // namespace
} // namespace ffbtest::features
