#include "com_server.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "core/duration_text.hpp"
#include "core/errors.hpp"
#include "office_constants.hpp"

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

std::string last_error_text() {
    return hresult_text(HRESULT_FROM_WIN32(GetLastError()));
}

class Handle {
  public:
    explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&&) = delete;

    HANDLE get() const noexcept { return handle_; }

  private:
    HANDLE handle_;
};

// A Windows lock rather than std::mutex, which MinGW's default (win32) thread model lacks.
class ExclusiveLock {
  public:
    explicit ExclusiveLock(SRWLOCK& lock) noexcept : lock_(lock) {
        AcquireSRWLockExclusive(&lock_);
    }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  private:
    SRWLOCK& lock_;
};

// A thread-pool timer that calls `callback` with `context` once, when it is due.
class Timer {
  public:
    Timer(PTP_TIMER_CALLBACK callback, void* context)
        : timer_(CreateThreadpoolTimer(callback, context, nullptr)) {
        if (timer_ == nullptr) {
            throw AutomationError("CreateThreadpoolTimer failed: " + last_error_text());
        }
    }
    ~Timer() {
        cancel();
        CloseThreadpoolTimer(timer_);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void set(std::chrono::milliseconds delay) noexcept {
        // A due time relative to now is negative, in units of 100 ns.
        const auto due = static_cast<ULONGLONG>(-static_cast<LONGLONG>(delay.count()) * 10000);
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(due & 0xFFFFFFFFu);
        time.dwHighDateTime = static_cast<DWORD>(due >> 32);
        SetThreadpoolTimer(timer_, &time, 0, 0);
    }

    // Once it returns, no callback runs and none will.
    void cancel() noexcept {
        SetThreadpoolTimer(timer_, nullptr, 0, 0);
        WaitForThreadpoolTimerCallbacks(timer_, TRUE);
    }

  private:
    PTP_TIMER timer_;
};

enum class EndCause { none, time_limit, closing };

// The process of one Word or Excel instance, ended when one call to it outlives the time limit
// or when the program is closing.
class WatchedProcess {
  public:
    WatchedProcess(Handle process, std::chrono::milliseconds time_limit);
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    std::chrono::milliseconds time_limit() const noexcept { return time_limit_; }
    EndCause end_cause() const noexcept { return cause_.load(); }

    // Ends the process; the first cause given is the one kept.
    void end(EndCause cause) noexcept {
        EndCause none = EndCause::none;
        cause_.compare_exchange_strong(none, cause);
        TerminateProcess(process_.get(), EXIT_CODE_ENDED);
    }

    // The watchdog, armed for the length of one call.
    void arm() noexcept { timer_.set(time_limit_); }
    void disarm() noexcept { timer_.cancel(); }

  private:
    static constexpr UINT EXIT_CODE_ENDED = 1;

    static void CALLBACK on_time_limit(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
        static_cast<WatchedProcess*>(context)->end(EndCause::time_limit);
    }

    Handle process_;  // held open, so that its process id cannot be reused while it is watched
    std::chrono::milliseconds time_limit_;
    std::atomic<EndCause> cause_{EndCause::none};
    Timer timer_;  // declared last: no callback outlives the members it uses
};

// The engine's one piece of state for COM, forced by the shutdown path: it must reach the
// process of every Word and Excel instance alive.
struct Registry {
    SRWLOCK lock = SRWLOCK_INIT;
    std::set<WatchedProcess*> processes;
    bool ended = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

WatchedProcess::WatchedProcess(Handle process, std::chrono::milliseconds time_limit)
    : process_(std::move(process)),
      time_limit_(time_limit),
      timer_(&WatchedProcess::on_time_limit, this) {
    ExclusiveLock guard(registry().lock);
    registry().processes.insert(this);
    if (registry().ended) {
        end(EndCause::closing);  // the program began closing while the instance started
    }
}

WatchedProcess::~WatchedProcess() {
    ExclusiveLock guard(registry().lock);
    registry().processes.erase(this);
}

// Arms the watchdog of an instance's process, if it has one, while it is in scope.
class TimedCall {
  public:
    explicit TimedCall(WatchedProcess* process) noexcept : process_(process) {
        if (process_ != nullptr) {
            process_->arm();
        }
    }
    ~TimedCall() {
        if (process_ != nullptr) {
            process_->disarm();
        }
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

  private:
    WatchedProcess* process_;
};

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

// What all objects of one instance share: COM on the thread, the server's name and, for Word and
// Excel, the watched process.
struct Instance {
    explicit Instance(std::string id) : prog_id(std::move(id)) {}

    Apartment apartment;  // first: COM stays initialised until everything else is gone
    std::string prog_id;
    std::unique_ptr<WatchedProcess> process;

    EndCause end_cause() const noexcept {
        return process != nullptr ? process->end_cause() : EndCause::none;
    }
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
    ComObject(IDispatch* dispatch, std::shared_ptr<Instance> instance, std::string name)
        : instance_(std::move(instance)), dispatch_(dispatch), name_(std::move(name)) {}
    ~ComObject() override {
        // The last release of an object of another process is a call to it too.
        const TimedCall timed(instance_->process.get());
        dispatch_->Release();
    }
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
                    std::make_shared<ComObject>(dispatch, instance_, name_ + "." + member)));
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
                    std::make_shared<ComObject>(dispatch, instance_, name_ + "." + member)));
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

    // One call under the watchdog of the instance's process. A call that the watchdog or a
    // shutdown ended fails with that cause rather than with COM's "server unavailable".
    Value invoke(const std::string& member, WORD flags, const std::vector<Value>& positional,
                 const std::vector<NamedArgument>& named, const Value* put) {
        const std::string call = name_ + "." + member;
        if (const EndCause cause = instance_->end_cause(); cause != EndCause::none) {
            throw AutomationError(
                "Cannot call " + call + ": " + instance_->prog_id + " was ended because " +
                (cause == EndCause::time_limit ? "a call did not finish within " +
                                                     duration_text(instance_->process->time_limit())
                                               : std::string("the program is closing")));
        }
        try {
            const TimedCall timed(instance_->process.get());
            return invoke_now(member, flags, positional, named, put);
        } catch (const AutomationError&) {
            switch (instance_->end_cause()) {
                case EndCause::time_limit:
                    throw AutomationError(call + " did not finish within " +
                                          duration_text(instance_->process->time_limit()) +
                                          ", so " + instance_->prog_id + " was ended");
                case EndCause::closing:
                    throw AutomationError(call + " was stopped: the program is closing, so " +
                                          instance_->prog_id + " was ended");
                case EndCause::none:
                    break;
            }
            throw;
        }
    }

    Value invoke_now(const std::string& member, WORD flags, const std::vector<Value>& positional,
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
    std::shared_ptr<Instance> instance_;
    IDispatch* dispatch_;
    std::string name_;
};

// How the process of an instance is found.
enum class ProcessFinding { none, application_hwnd, word_caption };

ProcessFinding process_finding_for(const std::string& prog_id) {
    if (prog_id == EXCEL_PROG_ID) {
        return ProcessFinding::application_hwnd;
    }
    if (prog_id == WORD_PROG_ID) {
        return ProcessFinding::word_caption;
    }
    return ProcessFinding::none;
}

// A caption no other window carries: "Quorvane {GUID}".
std::string unique_caption() {
    GUID guid;
    const HRESULT hr = CoCreateGuid(&guid);
    if (FAILED(hr)) {
        throw AutomationError("CoCreateGuid failed: " + hresult_text(hr));
    }
    wchar_t text[64];
    const int length = StringFromGUID2(guid, text, 64);
    return "Quorvane " + narrow(text, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
}

HWND main_window_of(ComObject& application, ProcessFinding finding) {
    if (finding == ProcessFinding::application_hwnd) {
        // A Long even in 64-bit Excel: window handles have 32 significant bits, sign-extended.
        const std::int32_t hwnd = application.get("Hwnd").integer("Excel.Application.Hwnd");
        return reinterpret_cast<HWND>(static_cast<LONG_PTR>(hwnd));
    }
    // Word has no Hwnd; its main window, hidden but there, takes the application's caption.
    const std::string caption = unique_caption();
    application.set("Caption", caption);
    const HWND window = FindWindowW(L"OpusApp", wide(caption).c_str());
    if (window == nullptr) {
        throw AutomationError("no window of class OpusApp has the caption it was given");
    }
    return window;
}

Handle process_of(ComObject& application, ProcessFinding finding) {
    const HWND window = main_window_of(application, finding);
    DWORD id = 0;
    if (GetWindowThreadProcessId(window, &id) == 0 || id == 0) {
        throw AutomationError("its main window belongs to no process");
    }
    Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    if (process.get() == nullptr) {
        throw AutomationError("cannot open process " + std::to_string(id) + ": " +
                              last_error_text());
    }
    return process;
}

// An instance whose process cannot be watched could be neither timed nor ended, so it is told to
// quit instead of being used.
void watch_process(ComObject& application, Instance& instance, ProcessFinding finding,
                   std::chrono::milliseconds time_limit) {
    try {
        instance.process =
            std::make_unique<WatchedProcess>(process_of(application, finding), time_limit);
    } catch (const AutomationError& error) {
        std::string message = "Cannot start " + instance.prog_id + ": cannot watch its process (" +
                              error.what() + ")";
        try {
            application.call("Quit", {}, {});
        } catch (const AutomationError& quit_error) {
            message += "; " + std::string(quit_error.what());
        }
        throw AutomationError(message);
    }
}

}  // namespace

std::shared_ptr<Object> ComServer::start(const std::string& prog_id) {
    {
        ExclusiveLock guard(registry().lock);
        if (registry().ended) {
            throw AutomationError("Cannot start " + prog_id + ": the program is closing");
        }
    }
    auto instance = std::make_shared<Instance>(prog_id);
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
    const auto application = std::make_shared<ComObject>(dispatch, instance, prog_id);
    if (const ProcessFinding finding = process_finding_for(prog_id);
        finding != ProcessFinding::none) {
        watch_process(*application, *instance, finding, options_.time_limit);
    }
    return application;
}

void end_com_instances() noexcept {
    ExclusiveLock guard(registry().lock);
    registry().ended = true;
    for (WatchedProcess* process : registry().processes) {
        process->end(EndCause::closing);
    }
}

}  // namespace quorvane::automation
