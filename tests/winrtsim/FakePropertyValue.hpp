/*
 * Declares a fake boxed runtime value that answers IPropertyValue for tests. Instances come only
 * from the three static factories, which hand the object back typed as IInspectable, so a caller
 * queries for IPropertyValue as it would with a real boxed value. Each instance carries a
 * PropertyType tag and three payload fields, all fixed at construction, and the overrides cover
 * every scalar and array read of the interface.
 */
#pragma once
// A boxed device property: a string, a Boolean, or a value of another type
// (whose string and Boolean reads fail as the runtime's do).
#include "tests/winrtsim/FakeObject.hpp"

#include <string>

namespace ffbtest::winrt {

// TYPE_E_TYPEMISMATCH: the runtime's answer to a read of the wrong type.
inline constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x80028CA0);

// Final, so nothing derives from it and these overrides are the complete set of IPropertyValue
// answers.
class FakePropertyValue final : public FakeObject<platform::winrt::IPropertyValue> {
public:
    // The returned ComPtr holds the caller's reference; reading the value needs a QueryInterface
    // for IPropertyValue first.
    static ComPtr<IInspectable> string(std::wstring text);
    static ComPtr<IInspectable> boolean_value(bool value);
    // A value of a type the library does not read (an unsigned 32-bit number).
    static ComPtr<IInspectable> other(UINT32 value);

    HRESULT STDMETHODCALLTYPE get_Type(platform::winrt::PropertyType* type) override;
    HRESULT STDMETHODCALLTYPE get_IsNumericScalar(boolean* value) override;
    HRESULT STDMETHODCALLTYPE GetUInt8(BYTE*) override;
    HRESULT STDMETHODCALLTYPE GetInt16(INT16*) override;
    HRESULT STDMETHODCALLTYPE GetUInt16(UINT16*) override;
    HRESULT STDMETHODCALLTYPE GetInt32(INT32*) override;
    HRESULT STDMETHODCALLTYPE GetUInt32(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE GetInt64(INT64*) override;
    HRESULT STDMETHODCALLTYPE GetUInt64(UINT64*) override;
    HRESULT STDMETHODCALLTYPE GetSingle(FLOAT*) override;
    HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE*) override;
    HRESULT STDMETHODCALLTYPE GetChar16(WCHAR*) override;
    HRESULT STDMETHODCALLTYPE GetBoolean(boolean* value) override;
    HRESULT STDMETHODCALLTYPE GetString(HSTRING* value) override;
    HRESULT STDMETHODCALLTYPE GetGuid(GUID*) override;
    HRESULT STDMETHODCALLTYPE GetDateTime(platform::winrt::DateTime*) override;
    HRESULT STDMETHODCALLTYPE GetTimeSpan(platform::winrt::TimeSpan*) override;
    HRESULT STDMETHODCALLTYPE GetPoint(platform::winrt::Point*) override;
    HRESULT STDMETHODCALLTYPE GetSize(platform::winrt::Size*) override;
    HRESULT STDMETHODCALLTYPE GetRect(platform::winrt::Rect*) override;
    HRESULT STDMETHODCALLTYPE GetUInt8Array(UINT32*, BYTE**) override;
    HRESULT STDMETHODCALLTYPE GetInt16Array(UINT32*, INT16**) override;
    HRESULT STDMETHODCALLTYPE GetUInt16Array(UINT32*, UINT16**) override;
    HRESULT STDMETHODCALLTYPE GetInt32Array(UINT32*, INT32**) override;
    HRESULT STDMETHODCALLTYPE GetUInt32Array(UINT32*, UINT32**) override;
    HRESULT STDMETHODCALLTYPE GetInt64Array(UINT32*, INT64**) override;
    HRESULT STDMETHODCALLTYPE GetUInt64Array(UINT32*, UINT64**) override;
    HRESULT STDMETHODCALLTYPE GetSingleArray(UINT32*, FLOAT**) override;
    HRESULT STDMETHODCALLTYPE GetDoubleArray(UINT32*, DOUBLE**) override;
    HRESULT STDMETHODCALLTYPE GetChar16Array(UINT32*, WCHAR**) override;
    HRESULT STDMETHODCALLTYPE GetBooleanArray(UINT32*, boolean**) override;
    HRESULT STDMETHODCALLTYPE GetStringArray(UINT32*, HSTRING**) override;
    HRESULT STDMETHODCALLTYPE GetInspectableArray(UINT32*, IInspectable***) override;
    HRESULT STDMETHODCALLTYPE GetGuidArray(UINT32*, GUID**) override;
    HRESULT STDMETHODCALLTYPE GetDateTimeArray(UINT32*, platform::winrt::DateTime**) override;
    HRESULT STDMETHODCALLTYPE GetTimeSpanArray(UINT32*, platform::winrt::TimeSpan**) override;
    HRESULT STDMETHODCALLTYPE GetPointArray(UINT32*, platform::winrt::Point**) override;
    HRESULT STDMETHODCALLTYPE GetSizeArray(UINT32*, platform::winrt::Size**) override;
    HRESULT STDMETHODCALLTYPE GetRectArray(UINT32*, platform::winrt::Rect**) override;

private:
    // Private, and it takes every payload field at once, so a value of any PropertyType is built
    // through one signature; only make_fake, the friend below, can call it.
    FakePropertyValue(platform::winrt::PropertyType type, std::wstring text, bool flag,
                      UINT32 number)
        : type_(type), text_(std::move(text)), flag_(flag), number_(number) {}
    // Friending make_fake lets the factory helper reach the private constructor, so outside code
    // cannot build an instance directly and must go through make_fake or the factories.
    template <class T, class... Args>
    friend ComPtr<T> make_fake(Args&&... args);

    // All four fields are const, so a value never changes after construction and concurrent reads
    // need no lock.
    const platform::winrt::PropertyType type_;
    const std::wstring text_;
    const bool flag_;
    const UINT32 number_;
};

} // namespace ffbtest::winrt
