// A local COM server standing in for Word or Excel in the COM client's test under Wine, which has
// neither. The test registers it under "Word.Application" and "Excel.Application" in a throwaway
// Wine prefix; COM starts one process of it per instance:
//   fake_office_server.exe CLSID KIND -Embedding
// KIND is "word" (a hidden main window of class OpusApp that takes the Caption), "excel" (a
// hidden main window of class XLMAIN, given by Hwnd), or either followed by "-without-window"
// (no main window at all: its process cannot be found).
//
// Members: Caption (Word), Hwnd (Excel), ProcessId, Wait(seconds), which blocks like an
// application waiting on a prompt, and Quit. Like Word and Excel, a process that is never told
// to quit stays running.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

enum Member : DISPID {
    MEMBER_CAPTION = 1,
    MEMBER_HWND,
    MEMBER_PROCESS_ID,
    MEMBER_WAIT,
    MEMBER_QUIT
};

constexpr UINT REVOKE_CLASS = WM_APP;

class Application final : public IDispatch {
  public:
    Application(bool word, HWND window) : word_(word), window_(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    // A process that was told to quit ends once its client has let go of it: ending at once
    // would race with the reply to Quit.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            if (quit_) {
                PostQuitMessage(0);
            }
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
        }
        const struct {
            const wchar_t* name;
            DISPID id;
            bool present;
        } members[] = {
            {L"Caption", MEMBER_CAPTION, word_},
            {L"Hwnd", MEMBER_HWND, !word_},
            {L"ProcessId", MEMBER_PROCESS_ID, true},
            {L"Wait", MEMBER_WAIT, true},
            {L"Quit", MEMBER_QUIT, true},
        };
        for (const auto& member : members) {
            if (member.present && _wcsicmp(names[0], member.name) == 0) {
                ids[0] = member.id;
            }
        }
        // No member takes named arguments.
        return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        switch (id) {
            case MEMBER_CAPTION:
                if (put) {
                    if (parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_BSTR) {
                        return DISP_E_TYPEMISMATCH;
                    }
                    caption_ = parameters->rgvarg[0].bstrVal;
                    if (window_ != nullptr) {
                        SetWindowTextW(window_, caption_.c_str());
                    }
                    return S_OK;
                }
                return text_result(caption_, result);
            case MEMBER_HWND:
                return integer_result(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window_)),
                                      result);
            case MEMBER_PROCESS_ID:
                return integer_result(static_cast<LONG>(GetCurrentProcessId()), result);
            case MEMBER_WAIT: {
                if (parameters->cArgs != 1) {
                    return DISP_E_BADPARAMCOUNT;
                }
                VARIANT seconds;
                VariantInit(&seconds);
                if (FAILED(VariantChangeType(&seconds, &parameters->rgvarg[0], 0, VT_I4))) {
                    return DISP_E_TYPEMISMATCH;
                }
                Sleep(static_cast<DWORD>(seconds.lVal) * 1000);
                return S_OK;
            }
            case MEMBER_QUIT:
                quit_ = true;
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    static HRESULT integer_result(LONG value, VARIANT* result) {
        if (result != nullptr) {
            result->vt = VT_I4;
            result->lVal = value;
        }
        return S_OK;
    }
    static HRESULT text_result(const std::wstring& text, VARIANT* result) {
        if (result != nullptr) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
        return S_OK;
    }

    LONG references_ = 1;
    bool word_;
    HWND window_;
    std::wstring caption_ = L"Microsoft Word";
    bool quit_ = false;
};

// Serves one instance: after the first, the class is revoked, so that COM starts a new process
// for the next one, as for Word and Excel.
class Factory final : public IClassFactory {
  public:
    Factory(bool word, HWND window) : word_(word), window_(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* application = new Application(word_, window_);
        const HRESULT hr = application->QueryInterface(iid, object);
        application->Release();
        PostThreadMessageW(GetCurrentThreadId(), REVOKE_CLASS, 0, 0);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  private:
    bool word_;
    HWND window_;
};

HWND hidden_main_window(const wchar_t* class_name, const wchar_t* title) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);
    return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                           nullptr, window_class.hInstance, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_office_server CLSID KIND -Embedding\n");
        return 2;
    }
    wchar_t clsid_text[64];
    std::mbstowcs(clsid_text, argv[1], 64);
    CLSID clsid;
    if (FAILED(CLSIDFromString(clsid_text, &clsid))) {
        std::fprintf(stderr, "not a CLSID: %s\n", argv[1]);
        return 2;
    }
    const std::string kind = argv[2];
    const bool word = kind.rfind("word", 0) == 0;
    const bool with_window = kind.find("-without-window") == std::string::npos;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HWND window = with_window ? hidden_main_window(word ? L"OpusApp" : L"XLMAIN",
                                                         word ? L"Microsoft Word" : L"Excel")
                                    : nullptr;
    Factory factory(word, window);
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie))) {
        std::fprintf(stderr, "cannot register the class\n");
        return 1;
    }
    bool registered = true;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == REVOKE_CLASS) {
            if (registered) {
                CoRevokeClassObject(cookie);
                registered = false;
            }
            continue;
        }
        DispatchMessageW(&message);
    }
    if (registered) {
        CoRevokeClassObject(cookie);
    }
    if (window != nullptr) {
        DestroyWindow(window);
    }
    CoUninitialize();
    return 0;
}
