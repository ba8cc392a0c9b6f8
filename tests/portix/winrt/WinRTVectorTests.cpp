// The runtime string vector the device watchers read their property list
// from: bounds, change events, views going stale, iteration, and who owns
// each string and handler.
#include "tests/winrtsim/FakeObject.hpp"
#include "tests/winrtsim/FakeStrings.hpp"
#include "tests/winrtsim/FakeWinRTTest.hpp"

#include "Windows/winrt/WinRTString.hpp"
#include "Windows/winrt/WinRTVector.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ffbtest::winrt {
namespace {

namespace rt = platform::winrt;
using Change = std::pair<rt::CollectionChange, UINT32>;
using Vector = portix::WinRTVector<HSTRING>;

// A change handler that records what it is told and may act on the vector.
class RecordingHandler final : public FakeObject<rt::VectorChangedEventHandler<HSTRING>> {
public:
    // Stores the change as a (kind, index) pair before running the optional hook, so a hook that
    // changes the vector or its handlers still leaves this change recorded.
    HRESULT STDMETHODCALLTYPE Invoke(rt::IObservableVector<HSTRING>* sender,
                                     rt::IVectorChangedEventArgs* args) override {
        note_call("Invoke");
        Change change{};
        args->get_CollectionChange(&change.first);
        args->get_Index(&change.second);
        changes.push_back(change);
        if (on_invoke) {
            on_invoke(sender);
        }
        return S_OK;
    }

    std::vector<Change> changes;
    std::function<void(rt::IObservableVector<HSTRING>*)> on_invoke;

protected:
    // The hook is dropped on the final release, so whatever it captured goes away with the
    // handler.
    void on_final_release() override { on_invoke = nullptr; }
};

class WinRTVectorTest : public FakeWinRTTest {
protected:
    WinRTVectorTest() { FakeStrings::reset(); }
    ~WinRTVectorTest() override {
        // The vector goes first, so the strings it holds are deleted before the live count is
        // checked.
        vector.Reset();
        for (const std::string& fault : FakeStrings::faults()) {
            ADD_FAILURE() << fault;
        }
        EXPECT_EQ(FakeStrings::live(), 0) << "strings never deleted";
    }

    portix::WinRTString text(const wchar_t* characters) {
        return portix::WinRTString(characters, FakeStrings::entries());
    }
    void append(const wchar_t* characters) {
        // The temporary string is deleted at the end of this statement, so the vector has to keep
        // a copy of its own; teardown's zero-live check shows that copy is deleted later.
        ASSERT_EQ(vector->Append(text(characters).get()), S_OK);
    }
    // The element's text, deleting the copy handed out as its receiver must.
    std::string at(UINT32 index) {
        // Starts from an empty-text handle; put() receives the copy GetAt hands out, and the
        // WinRTString deletes it when at returns.
        portix::WinRTString element(L"", FakeStrings::entries());
        EXPECT_EQ(vector->GetAt(index, element.put()), S_OK);
        return element.utf8();
    }
    ComPtr<RecordingHandler> watch(EventRegistrationToken* token = nullptr) {
        auto handler = make_fake<RecordingHandler>();
        EventRegistrationToken ignored{};
        // Callers that don't want the token still give add_VectorChanged a place to write it.
        EXPECT_EQ(vector->add_VectorChanged(handler.Get(), token != nullptr ? token : &ignored),
                  S_OK);
        return handler;
    }

    ComPtr<Vector> vector = portix::make_winrt_object<Vector>(FakeStrings::entries());
};

TEST_F(WinRTVectorTest, EmptyVectorBounds) {
    HSTRING item = nullptr;
    EXPECT_EQ(vector->GetAt(0, &item), rt::kBoundsError);
    EXPECT_EQ(vector->RemoveAtEnd(), rt::kBoundsError);
    UINT32 actual = 99;
    HSTRING items[2] = {};
    // A start index equal to the size (zero here) is no error and reports zero items; one past the
    // end is a bounds error.
    EXPECT_EQ(vector->GetMany(0, 2, items, &actual), S_OK);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(vector->GetMany(1, 2, items, &actual), rt::kBoundsError);
    // Inserting at an index equal to the size appends, so index 0 works on an empty vector.
    EXPECT_EQ(vector->InsertAt(0, text(L"first").get()), S_OK);
    EXPECT_EQ(at(0), "first");
}

TEST_F(WinRTVectorTest, AppendsRaiseInsertionsAndHandlersGetTokensInOrder) {
    EventRegistrationToken tokens[3] = {};
    std::vector<ComPtr<RecordingHandler>> handlers;
    for (auto& token : tokens) {
        handlers.push_back(watch(&token));
    }
    // Tokens count up from zero in registration order.
    EXPECT_EQ(tokens[0].value, 0);
    EXPECT_EQ(tokens[1].value, 1);
    EXPECT_EQ(tokens[2].value, 2);

    append(L"a");
    append(L"b");
    append(L"c");
    // Each handler sees each append, with the index where the item landed.
    const std::vector<Change> inserted = {{rt::CollectionChange::ItemInserted, 0},
                                          {rt::CollectionChange::ItemInserted, 1},
                                          {rt::CollectionChange::ItemInserted, 2}};
    for (const auto& handler : handlers) {
        EXPECT_EQ(handler->changes, inserted);
    }
}

TEST_F(WinRTVectorTest, EachChangeRaisesItsKindAndIndexAndFailedChangesRaiseNothing) {
    struct Case {
        const char* name;
        std::function<HRESULT(Vector&, HSTRING)> change;
        HRESULT result;
        std::vector<Change> raised;
        std::vector<std::string> after;
    };
    // Each case starts from a, b, c with one fresh handler; a failed change must leave both the
    // contents and the handler's record as they were.
    const Case cases[] = {
        {"SetAt 1",
         [](Vector& v, HSTRING s) { return v.SetAt(1, s); },
         S_OK,
         {{rt::CollectionChange::ItemChanged, 1}},
         {"a", "new", "c"}},
        {"SetAt 3",
         [](Vector& v, HSTRING s) { return v.SetAt(3, s); },
         rt::kBoundsError,
         {},
         {"a", "b", "c"}},
        {"InsertAt 3",
         [](Vector& v, HSTRING s) { return v.InsertAt(3, s); },
         S_OK,
         {{rt::CollectionChange::ItemInserted, 3}},
         {"a", "b", "c", "new"}},
        {"InsertAt 4",
         [](Vector& v, HSTRING s) { return v.InsertAt(4, s); },
         rt::kBoundsError,
         {},
         {"a", "b", "c"}},
        {"RemoveAt 0",
         [](Vector& v, HSTRING) { return v.RemoveAt(0); },
         S_OK,
         {{rt::CollectionChange::ItemRemoved, 0}},
         {"b", "c"}},
        {"RemoveAt 3",
         [](Vector& v, HSTRING) { return v.RemoveAt(3); },
         rt::kBoundsError,
         {},
         {"a", "b", "c"}},
        {"RemoveAtEnd",
         [](Vector& v, HSTRING) { return v.RemoveAtEnd(); },
         S_OK,
         {{rt::CollectionChange::ItemRemoved, 2}},
         {"a", "b"}},
        {"Clear",
         [](Vector& v, HSTRING) { return v.Clear(); },
         S_OK,
         {{rt::CollectionChange::Reset, 0}},
         {}},
        {"ReplaceAll",
         [](Vector& v, HSTRING s) {
             // The same handle appears twice, and both entries read back as "new", so each entry
             // is a separate copy.
             HSTRING items[2] = {s, s};
             return v.ReplaceAll(2, items);
         },
         S_OK,
         {{rt::CollectionChange::Reset, 0}},
         {"new", "new"}},
    };
    for (const Case& each : cases) {
        // Replacing the vector releases the previous case's one and its strings.
        vector = portix::make_winrt_object<Vector>(FakeStrings::entries());
        append(L"a");
        append(L"b");
        append(L"c");
        auto handler = watch();
        // The "new" string lives until the end of this full expression, past the change call, and
        // the vector must not depend on it afterwards.
        EXPECT_EQ(each.change(*vector.Get(), text(L"new").get()), each.result) << each.name;
        EXPECT_EQ(handler->changes, each.raised) << each.name;
        UINT32 size = 0;
        vector->get_Size(&size);
        std::vector<std::string> after;
        // Reads each element back through at(), which deletes every handed-out copy.
        for (UINT32 index = 0; index < size; ++index) {
            after.push_back(at(index));
        }
        EXPECT_EQ(after, each.after) << each.name;
    }
}

TEST_F(WinRTVectorTest, IteratingTheWatchersPropertyList) {
    append(L"System.Devices.Aep.DeviceAddress");
    append(L"System.Devices.Aep.IsConnected");
    append(L"System.Devices.Aep.IsPaired");
    ComPtr<rt::IIterable<HSTRING>> iterable;
    // The vector also answers for IIterable, so the watcher's property list can be walked with an
    // iterator.
    ASSERT_EQ(vector.As(&iterable), S_OK);
    ComPtr<rt::IIterator<HSTRING>> iterator;
    ASSERT_EQ(iterable->First(&iterator), S_OK);

    std::vector<std::string> seen;
    boolean has = false;
    // HasCurrent is read once before the loop, then MoveNext reports whether a next item exists.
    for (iterator->get_HasCurrent(&has); has; iterator->MoveNext(&has)) {
        portix::WinRTString current(L"", FakeStrings::entries());
        ASSERT_EQ(iterator->get_Current(current.put()), S_OK);
        seen.push_back(current.utf8());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"System.Devices.Aep.DeviceAddress",
                                              "System.Devices.Aep.IsConnected",
                                              "System.Devices.Aep.IsPaired"}));
    // MoveNext past the end is still S_OK, with has false.
    EXPECT_EQ(iterator->MoveNext(&has), S_OK);
    EXPECT_FALSE(has);
}

TEST_F(WinRTVectorTest, ViewsGoStaleAtTheNextChange) {
    append(L"a");
    ComPtr<rt::IVectorView<HSTRING>> before;
    ASSERT_EQ(vector->GetView(&before), S_OK);
    ComPtr<rt::IIterator<HSTRING>> iterator;
    ASSERT_EQ(vector->First(&iterator), S_OK);
    // Changing the vector makes the view and iterator taken before it stale.
    append(L"b");

    UINT32 size = 0;
    // Stale views and iterators answer kChangedStateError instead of reading the changed contents.
    EXPECT_EQ(before->get_Size(&size), rt::kChangedStateError);
    HSTRING item = nullptr;
    EXPECT_EQ(before->GetAt(0, &item), rt::kChangedStateError);
    boolean has = false;
    EXPECT_EQ(iterator->get_HasCurrent(&has), rt::kChangedStateError);

    ComPtr<rt::IVectorView<HSTRING>> after;
    // A view taken after the change sees both items.
    ASSERT_EQ(vector->GetView(&after), S_OK);
    EXPECT_EQ(after->get_Size(&size), S_OK);
    EXPECT_EQ(size, 2u);
}

TEST_F(WinRTVectorTest, IndexOfFindsTheTextAndAnswersZeroWhenAbsent) {
    append(L"a");
    append(L"b");
    UINT32 index = 99;
    boolean found = true;
    EXPECT_EQ(vector->IndexOf(text(L"missing").get(), &index, &found), S_OK);
    // Missing text gives S_OK with index 0 and found false, so callers must test found.
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(found);
    // Another handle of the same text: the vector holds copies, so texts count.
    EXPECT_EQ(vector->IndexOf(text(L"b").get(), &index, &found), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(found);
}

TEST_F(WinRTVectorTest, HandlersAddedOrRemovedDuringAChangeDoNotChangeWhoIsCalled) {
    EventRegistrationToken second_token{};
    auto first = make_fake<RecordingHandler>();
    auto late = make_fake<RecordingHandler>();
    // During the first change the first handler removes the second one and adds the late one; the
    // counts below show who is called for a change is settled before the change is raised.
    first->on_invoke = [&](rt::IObservableVector<HSTRING>* sender) {
        sender->remove_VectorChanged(second_token);
        EventRegistrationToken ignored{};
        sender->add_VectorChanged(late.Get(), &ignored);
    };
    EventRegistrationToken first_token{};
    vector->add_VectorChanged(first.Get(), &first_token);
    auto second = watch(&second_token);

    append(L"a");
    EXPECT_EQ(second->changes.size(), 1u);
    EXPECT_TRUE(late->changes.empty());
    append(L"b");
    // The removed handler misses the next change and the late one receives it.
    EXPECT_EQ(second->changes.size(), 1u);
    EXPECT_EQ(late->changes.size(), 1u);
    // Unknown tokens are no error.
    EXPECT_EQ(vector->remove_VectorChanged(EventRegistrationToken{12345}), S_OK);
}

TEST_F(WinRTVectorTest, VectorHoldsItsHandlersUntilTheyAreRemoved) {
    EventRegistrationToken token{};
    RecordingHandler* handler = nullptr;
    {
        auto registered = watch(&token);
        // A raw pointer survives the ComPtr's scope so the handler can be inspected once only the
        // vector holds it.
        handler = registered.Get();
    }
    // Only the vector holds the handler now; a change still reaches it.
    append(L"a");
    // Asserted so the dereferences below never touch a released handler.
    ASSERT_FALSE(handler->released());
    EXPECT_EQ(handler->changes.size(), 1u);
    EXPECT_EQ(vector->remove_VectorChanged(token), S_OK);
    // Removing its token drops the vector's last reference, which releases the handler.
    EXPECT_TRUE(handler->released());
}

TEST_F(WinRTVectorTest, CallersStringsAndHandedOutStringsAreIndependentOfTheVectors) {
    {
        // The property names end with the code that filled the vector.
        portix::WinRTString name = text(L"System.Devices.Aep.IsPaired");
        // The name is deleted at the close of this block, yet the element still reads back.
        ASSERT_EQ(vector->Append(name.get()), S_OK);
    }
    HSTRING first = nullptr;
    ASSERT_EQ(vector->GetAt(0, &first), S_OK);
    // The receiver deletes what it got, as the runtime does.
    FakeStrings::entries().delete_string(first);
    // Still readable after the handed-out copy was deleted, so GetAt gave out a separate string.
    EXPECT_EQ(at(0), "System.Devices.Aep.IsPaired");
    vector.Reset();
    // Destroying the vector deletes its last copy.
    EXPECT_EQ(FakeStrings::live(), 0);
}

TEST_F(WinRTVectorTest, ArraysTheCallerDidNotGiveAreNotWritten) {
    append(L"a");
    UINT32 actual = 0;
    // Missing arrays fail with E_POINTER, and the contents stay "a".
    EXPECT_EQ(vector->GetMany(0, 1, nullptr, &actual), E_POINTER);
    EXPECT_EQ(vector->ReplaceAll(2, nullptr), E_POINTER);
    EXPECT_EQ(at(0), "a");
}

TEST_F(WinRTVectorTest, WeakReferenceResolvesOnlyWhileTheVectorLives) {
    ComPtr<rt::IWeakReferenceSource> source;
    ASSERT_EQ(vector.As(&source), S_OK);
    ComPtr<rt::IWeakReference> weak;
    ASSERT_EQ(source->GetWeakReference(&weak), S_OK);
    // The weak reference alone must not keep the vector alive.
    source.Reset();

    ComPtr<IInspectable> strong;
    // While a strong reference exists, Resolve gives back a live object.
    ASSERT_EQ(weak->Resolve(__uuidof(IInspectable), &strong), S_OK);
    EXPECT_NE(strong, nullptr);
    strong.Reset();
    vector.Reset();
    // Once the vector is gone Resolve still returns S_OK, but with a null result.
    ASSERT_EQ(weak->Resolve(__uuidof(IInspectable), &strong), S_OK);
    EXPECT_EQ(strong, nullptr);
}

TEST_F(WinRTVectorTest, AgileObjectWithoutARuntimeClass) {
    ComPtr<IAgileObject> agile;
    EXPECT_EQ(vector.As(&agile), S_OK);
    // Marshaled by the free-threaded marshaler, which answers for the vector.
    ComPtr<IMarshal> marshal;
    ASSERT_EQ(vector.As(&marshal), S_OK);
    ComPtr<IUnknown> identity;
    // Asking the marshaler for IUnknown gives the vector's own identity, so the marshaler answers
    // for the vector under COM identity rules.
    ASSERT_EQ(marshal.As(&identity), S_OK);
    ComPtr<IUnknown> vector_identity;
    ASSERT_EQ(vector.As(&vector_identity), S_OK);
    EXPECT_EQ(identity, vector_identity);

    ULONG count = 0;
    IID* iids = nullptr;
    ASSERT_EQ(vector->GetIids(&count, &iids), S_OK);
    // Three interfaces: IVector first and IIterable third; the caller frees the array with
    // CoTaskMemFree.
    ASSERT_EQ(count, 3u);
    EXPECT_TRUE(IsEqualGUID(iids[0], rt::iid_of<rt::IVector<HSTRING>>()));
    EXPECT_TRUE(IsEqualGUID(iids[2], rt::iid_of<rt::IIterable<HSTRING>>()));
    CoTaskMemFree(iids);

    HSTRING name = nullptr;
    // The vector has no runtime class name or trust level: both calls answer E_NOTIMPL.
    EXPECT_EQ(vector->GetRuntimeClassName(&name), E_NOTIMPL);
    TrustLevel level{};
    EXPECT_EQ(vector->GetTrustLevel(&level), E_NOTIMPL);
}

} // namespace
} // namespace ffbtest::winrt
