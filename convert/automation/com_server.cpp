#include "com_server.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <new>
#include <vector>

#include "errors.hpp"

namespace quorvane::automation {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        throw AutomationError("Not valid UTF-8: " + text);
    }
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        result.data(), size);
    return result;
}

std::string narrow(const wchar_t* text, std::size_t length) {
    if (text == nullptr || length == 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::string narrow(BSTR text) {
    return narrow(text, text != nullptr ? SysStringLen(text) : 0);
}

// The system's text for an HRESULT with its code: "Invalid class string (0x800401F3)".
std::string hresult_text(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = narrow(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return text.empty() ? std::string("error ") + code : text + " (" + code + ")";
}

// COM initialised on this thread while any object of an instance lives.
class Apartment {
  public:
    Apartment() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (hr == RPC_E_CHANGED_MODE) {
            return;  // already initialised otherwise by the thread's owner: usable, not ours
        }
        if (FAILED(hr)) {
            throw AutomationError("Cannot initialise COM: " + hresult_text(hr));
        }
        owned_ = true;  // S_OK and S_FALSE both need their CoUninitialize
    }
    ~Apartment() {
        if (owned_) {
            CoUninitialize();
        }
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

  private:
    bool owned_ = false;
};

// Arguments or a result, cleared (strings freed, objects released) on every path.
class Variants {
  public:
    explicit Variants(std::size_t count) : items_(count) {
        for (VARIANT& item : items_) {
            VariantInit(&item);
        }
    }
    ~Variants() {
        for (VARIANT& item : items_) {
            VariantClear(&item);
        }
    }
    Variants(const Variants&) = delete;
    Variants& operator=(const Variants&) = delete;

    VARIANT* data() noexcept { return items_.empty() ? nullptr : items_.data(); }
    VARIANT& operator[](std::size_t index) noexcept { return items_[index]; }

  private:
    std::vector<VARIANT> items_;
};

class ComObject : public Object {
  public:
    // Takes over one reference to `dispatch`.
    ComObject(IDispatch* dispatch, std::shared_ptr<Apartment> apartment, std::string name)
        : apartment_(std::move(apartment)), dispatch_(dispatch), name_(std::move(name)) {}
    ~ComObject() override { dispatch_->Release(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    IDispatch* dispatch() const noexcept { return dispatch_; }

    Value get(const std::string& property) override {
        return invoke(property, DISPATCH_PROPERTYGET, {}, {}, nullptr);
    }

    void set(const std::string& property, const Value& value) override {
        invoke(property, DISPATCH_PROPERTYPUT, {}, {}, &value);
    }

    // Method or parameterised property alike, as scripting clients call members.
    Value call(const std::string& method, const std::vector<Value>& positional,
               const std::vector<NamedArgument>& named) override {
        return invoke(method, DISPATCH_METHOD | DISPATCH_PROPERTYGET, positional, named, nullptr);
    }

  private:
    std::vector<DISPID> ids_of(const std::string& member, const std::vector<NamedArgument>& named) {
        std::vector<std::wstring> names{wide(member)};
        for (const NamedArgument& argument : named) {
            names.push_back(wide(argument.name));
        }
        std::vector<LPOLESTR> pointers;
        for (std::wstring& name : names) {
            pointers.push_back(name.data());
        }
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        const HRESULT hr =
            dispatch_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                     LOCALE_USER_DEFAULT, ids.data());
        if (FAILED(hr)) {
            if (ids[0] == DISPID_UNKNOWN) {
                throw AutomationError(name_ + " has no member " + member);
            }
            for (std::size_t i = 1; i < ids.size(); ++i) {
                if (ids[i] == DISPID_UNKNOWN) {
                    throw AutomationError(name_ + "." + member + " has no argument " +
                                          named[i - 1].name);
                }
            }
            throw AutomationError(name_ + "." + member + ": " + hresult_text(hr));
        }
        return ids;
    }

    void to_variant(const Value& value, VARIANT& variant) {
        if (value.is_text()) {
            const std::wstring text = wide(value.text("argument"));
            variant.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            if (variant.bstrVal == nullptr) {
                throw std::bad_alloc();
            }
            variant.vt = VT_BSTR;
        } else if (value.is_integer()) {
            variant.vt = VT_I4;
            variant.lVal = value.integer("argument");
        } else if (value.is_boolean()) {
            variant.vt = VT_BOOL;
            variant.boolVal = value.boolean("argument") ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (value.is_object()) {
            const auto* object = dynamic_cast<const ComObject*>(value.object("argument").get());
            if (object == nullptr) {
                throw AutomationError(name_ + ": only COM objects can be passed to COM");
            }
            variant.vt = VT_DISPATCH;
            variant.pdispVal = object->dispatch();
            variant.pdispVal->AddRef();
        } else {
            // The standard marker of an omitted optional argument.
            variant.vt = VT_ERROR;
            variant.scode = DISP_E_PARAMNOTFOUND;
        }
    }

    Value from_variant(VARIANT& variant, const std::string& member) {
        switch (variant.vt) {
            case VT_EMPTY:
            case VT_NULL:
                return {};
            case VT_BSTR:
                return Value(narrow(variant.bstrVal));
            case VT_BOOL:
                return Value(variant.boolVal != VARIANT_FALSE);
            case VT_DISPATCH: {
                IDispatch* dispatch = variant.pdispVal;
                if (dispatch == nullptr) {
                    return {};
                }
                variant.vt = VT_EMPTY;  // the reference now belongs to the new object
                return Value(std::shared_ptr<Object>(
                    std::make_shared<ComObject>(dispatch, apartment_, name_ + "." + member)));
            }
            case VT_UNKNOWN: {
                IDispatch* dispatch = nullptr;
                if (variant.punkVal == nullptr ||
                    FAILED(variant.punkVal->QueryInterface(IID_IDispatch,
                                                           reinterpret_cast<void**>(&dispatch)))) {
                    throw AutomationError(name_ + "." + member +
                                          " returned an object without automation");
                }
                return Value(std::shared_ptr<Object>(
                    std::make_shared<ComObject>(dispatch, apartment_, name_ + "." + member)));
            }
            default:
                break;
        }
        // Every other integer type becomes an integer, everything else its text.
        Variants converted(1);
        if (SUCCEEDED(VariantChangeType(&converted[0], &variant, 0, VT_I4)) &&
            (variant.vt == VT_I1 || variant.vt == VT_I2 || variant.vt == VT_I4 ||
             variant.vt == VT_UI1 || variant.vt == VT_UI2 || variant.vt == VT_UI4 ||
             variant.vt == VT_INT || variant.vt == VT_UINT || variant.vt == VT_I8 ||
             variant.vt == VT_UI8)) {
            return Value(static_cast<std::int32_t>(converted[0].lVal));
        }
        VariantClear(&converted[0]);
        if (SUCCEEDED(VariantChangeType(&converted[0], &variant, 0, VT_BSTR))) {
            return Value(narrow(converted[0].bstrVal));
        }
        throw AutomationError(name_ + "." + member + " returned a value of an unsupported type (" +
                              std::to_string(variant.vt) + ")");
    }

    std::string failure(const std::string& member, HRESULT hr, EXCEPINFO& info) {
        const std::string where = name_ + "." + member + " failed: ";
        if (hr != DISP_E_EXCEPTION) {
            return where + hresult_text(hr);
        }
        if (info.pfnDeferredFillIn != nullptr) {
            info.pfnDeferredFillIn(&info);
        }
        const std::string description = narrow(info.bstrDescription);
        const std::string source = narrow(info.bstrSource);
        const HRESULT code = info.scode != 0 ? info.scode : static_cast<HRESULT>(info.wCode);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrHelpFile);
        std::string message = where + (description.empty() ? hresult_text(code) : description);
        if (!source.empty()) {
            message += " (" + source + ")";
        }
        return message;
    }

    Value invoke(const std::string& member, WORD flags, const std::vector<Value>& positional,
                 const std::vector<NamedArgument>& named, const Value* put) {
        const std::vector<DISPID> ids = ids_of(member, named);
        // Named arguments come first, in the order of their ids; positional ones follow in
        // reverse order, as IDispatch::Invoke expects.
        std::vector<DISPID> named_ids(ids.begin() + 1, ids.end());
        const std::size_t count = put != nullptr ? 1 : named.size() + positional.size();
        Variants arguments(count);
        if (put != nullptr) {
            to_variant(*put, arguments[0]);
            named_ids.assign(1, DISPID_PROPERTYPUT);
        } else {
            for (std::size_t i = 0; i < named.size(); ++i) {
                to_variant(named[i].value, arguments[i]);
            }
            for (std::size_t i = 0; i < positional.size(); ++i) {
                to_variant(positional[positional.size() - 1 - i], arguments[named.size() + i]);
            }
        }
        DISPPARAMS parameters{arguments.data(), named_ids.empty() ? nullptr : named_ids.data(),
                              static_cast<UINT>(count), static_cast<UINT>(named_ids.size())};
        Variants result(1);
        EXCEPINFO info{};
        UINT argument_error = 0;
        const HRESULT hr =
            dispatch_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                              put != nullptr ? nullptr : &result[0], &info, &argument_error);
        if (FAILED(hr)) {
            throw AutomationError(failure(member, hr, info));
        }
        return put != nullptr ? Value() : from_variant(result[0], member);
    }

    // Declared first so that COM stays initialised until the object is released.
    std::shared_ptr<Apartment> apartment_;
    IDispatch* dispatch_;
    std::string name_;
};

}  // namespace

std::shared_ptr<Object> ComServer::start(const std::string& prog_id) {
    auto apartment = std::make_shared<Apartment>();
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide(prog_id).c_str(), &clsid);
    if (FAILED(hr)) {
        throw AutomationError("Cannot start " + prog_id +
                              ": it is not installed or not registered for automation (" +
                              hresult_text(hr) + ")");
    }
    IDispatch* dispatch = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) {
        throw AutomationError("Cannot start " + prog_id + ": " + hresult_text(hr));
    }
    return std::make_shared<ComObject>(dispatch, std::move(apartment), prog_id);
}

}  // namespace quorvane::automation
