/*
 * Implements a boxed value of one of three kinds: a string, a boolean or a 32-bit unsigned number,
 * chosen by the factory that builds it. Each of the three getters checks the stored type and
 * returns kTypeMismatch for any other type. Every getter for any other type returns kTypeMismatch
 * without touching its arguments. Only GetBoolean and GetString record calls made after release.
 */
#include "tests/winrtsim/FakePropertyValue.hpp"

#include "Windows/winrt/WinRTString.hpp"

namespace ffbtest::winrt {

using platform::winrt::PropertyType;

ComPtr<IInspectable> FakePropertyValue::string(std::wstring text) {
    // Builds a String value; the flag and number fields are set to false and zero and are never
    // read for this type.
    return ComPtr<IInspectable>(
        make_fake<FakePropertyValue>(PropertyType::String, std::move(text), false, 0u).Get());
}

// Only the flag is read for a Boolean value.
ComPtr<IInspectable> FakePropertyValue::boolean_value(bool value) {
    return ComPtr<IInspectable>(
        make_fake<FakePropertyValue>(PropertyType::Boolean, std::wstring(), value, 0u).Get());
}

// The value is typed PropertyType::UInt32, the only type that get_IsNumericScalar reports as
// numeric and that GetUInt32 accepts.
ComPtr<IInspectable> FakePropertyValue::other(UINT32 value) {
    return ComPtr<IInspectable>(
        make_fake<FakePropertyValue>(PropertyType::UInt32, std::wstring(), false, value).Get());
}

HRESULT FakePropertyValue::get_Type(PropertyType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    *type = type_;
    return S_OK;
}

HRESULT FakePropertyValue::get_IsNumericScalar(boolean* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = type_ == PropertyType::UInt32;
    return S_OK;
}

HRESULT FakePropertyValue::GetUInt32(UINT32* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    if (type_ != PropertyType::UInt32) {
        // Asking a string or boolean for a number fails and leaves *value unchanged.
        return kTypeMismatch;
    }
    *value = number_;
    return S_OK;
}

HRESULT FakePropertyValue::GetBoolean(boolean* value) {
    // Records use after release, which GetUInt32 and get_Type do not.
    note_call("GetBoolean");
    if (value == nullptr) {
        return E_POINTER;
    }
    if (type_ != PropertyType::Boolean) {
        return kTypeMismatch;
    }
    *value = flag_;
    return S_OK;
}

HRESULT FakePropertyValue::GetString(HSTRING* value) {
    note_call("GetString");
    if (value == nullptr) {
        return E_POINTER;
    }
    if (type_ != PropertyType::String) {
        return kTypeMismatch;
    }
    *value = portix::WinRTString(text_).release();
    return S_OK;
}

// Types no property of ours has.
HRESULT FakePropertyValue::GetUInt8(BYTE*) {
    // Unlike the three supported getters, these do not check for a null pointer before failing.
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInt16(INT16*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetUInt16(UINT16*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInt32(INT32*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInt64(INT64*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetUInt64(UINT64*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetSingle(FLOAT*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetDouble(DOUBLE*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetChar16(WCHAR*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetGuid(GUID*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetDateTime(platform::winrt::DateTime*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetTimeSpan(platform::winrt::TimeSpan*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetPoint(platform::winrt::Point*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetSize(platform::winrt::Size*) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetRect(platform::winrt::Rect*) {
    return kTypeMismatch;
}
// The array getters fail the same way and leave both the count and the array output unset.
HRESULT FakePropertyValue::GetUInt8Array(UINT32*, BYTE**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInt16Array(UINT32*, INT16**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetUInt16Array(UINT32*, UINT16**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInt32Array(UINT32*, INT32**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetUInt32Array(UINT32*, UINT32**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInt64Array(UINT32*, INT64**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetUInt64Array(UINT32*, UINT64**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetSingleArray(UINT32*, FLOAT**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetDoubleArray(UINT32*, DOUBLE**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetChar16Array(UINT32*, WCHAR**) {
    return kTypeMismatch;
}
// A Boolean value fails here too: its flag is never exposed as an array.
HRESULT FakePropertyValue::GetBooleanArray(UINT32*, boolean**) {
    return kTypeMismatch;
}
// Likewise, a String value has no array form.
HRESULT FakePropertyValue::GetStringArray(UINT32*, HSTRING**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetInspectableArray(UINT32*, IInspectable***) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetGuidArray(UINT32*, GUID**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetDateTimeArray(UINT32*, platform::winrt::DateTime**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetTimeSpanArray(UINT32*, platform::winrt::TimeSpan**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetPointArray(UINT32*, platform::winrt::Point**) {
    return kTypeMismatch;
}
HRESULT FakePropertyValue::GetSizeArray(UINT32*, platform::winrt::Size**) {
    return kTypeMismatch;
}
// Like every getter from GetUInt8 on, it fails for all three kinds.
HRESULT FakePropertyValue::GetRectArray(UINT32*, platform::winrt::Rect**) {
    return kTypeMismatch;
}

} // namespace ffbtest::winrt
