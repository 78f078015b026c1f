// The COM client against a real IDispatch, Wine's Scripting.Dictionary, and against the local
// server fake_office_server.exe (beside this program) registered as Word and Excel: finding an
// instance's process, the time limit of one call and ending every instance at shutdown. Built
// with MinGW-w64 and run under Wine in a throwaway prefix (GoogleTest is not cross-built, so this
// is a small program with its own checks).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "automation/com_server.hpp"
#include "core/errors.hpp"

using quorvane::AutomationError;
using quorvane::automation::ComServer;
using quorvane::automation::end_com_instances;
using quorvane::automation::Value;

namespace {

int failures = 0;

void check(bool condition, const char* what) {
    if (!condition) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Runs `body`, which must throw AutomationError with `part` in its message.
void check_fails(const std::function<void()>& body, const std::string& part, const char* what) {
    try {
        body();
        std::printf("FAILED: %s: no error\n", what);
        ++failures;
    } catch (const AutomationError& error) {
        std::printf("expected error: %s\n", error.what());
        check(std::string(error.what()).find(part) != std::string::npos, what);
    }
}

// The fake's classes: any CLSIDs that nothing else in the prefix uses.
const wchar_t* const FAKE_WORD_CLSID = L"{5B0C4C2E-6F55-4E5B-9D0A-2E1F7A0C9101}";
const wchar_t* const FAKE_EXCEL_CLSID = L"{5B0C4C2E-6F55-4E5B-9D0A-2E1F7A0C9102}";
const wchar_t* const FAKE_EXE = L"fake_office_server.exe";

bool set_registry_text(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG result =
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// Registers the fake as the local server of `prog_id`, started with `kind`.
void register_fake(const std::wstring& prog_id, const wchar_t* clsid, const wchar_t* kind) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    const std::wstring command =
        L"\"" + folder + FAKE_EXE + L"\" " + clsid + L" " + kind;  // COM appends -Embedding
    check(set_registry_text(prog_id + L"\\CLSID", clsid) &&
              set_registry_text(std::wstring(L"CLSID\\") + clsid + L"\\LocalServer32", command),
          "registering the fake server");
}

// Whether the process has ended, or ends within half a minute (time for a Quit to take effect).
bool process_ends(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return true;  // gone already
    }
    const bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

int fake_processes() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        count += _wcsicmp(entry.szExeFile, FAKE_EXE) == 0 ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

// Whether every process of the fake has ended, or ends within half a minute.
bool no_fake_left() {
    for (int i = 0; i < 300 && fake_processes() > 0; ++i) {
        Sleep(100);
    }
    return fake_processes() == 0;
}

const char* const OFFICE_PROG_IDS[] = {"Word.Application", "Excel.Application"};

// Short enough for a test, long enough for a call that returns at once under a loaded machine.
constexpr auto TEST_TIME_LIMIT = std::chrono::seconds(3);

void check_time_limit() {
    ComServer server(ComServer::Options{TEST_TIME_LIMIT});
    for (const std::string prog_id : OFFICE_PROG_IDS) {
        const auto application = server.start(prog_id);
        const auto id = static_cast<DWORD>(application->get("ProcessId").integer("ProcessId"));
        application->call("Wait", {0});
        check_fails([&] { application->call("Wait", {600}); },
                    prog_id + ".Wait did not finish within 3 seconds, so " + prog_id + " was ended",
                    "a call beyond the time limit");
        // The fake's own process: the one found for the instance is the one ended.
        check(process_ends(id), "the process of a call beyond the time limit is ended");
        check_fails([&] { application->call("Quit", {}); },
                    "Cannot call " + prog_id + ".Quit: " + prog_id +
                        " was ended because a call did not finish within 3 seconds",
                    "a call after the instance was ended");
    }
    // The limit is one call's: an instance used for longer than it, with pauses between quick
    // calls, runs on and quits normally.
    DWORD id = 0;
    {
        const auto application = server.start("Word.Application");
        id = static_cast<DWORD>(application->get("ProcessId").integer("ProcessId"));
        for (int i = 0; i < 3; ++i) {
            Sleep(2000);
            application->call("Wait", {0});
        }
        check(application->get("ProcessId").integer("ProcessId") == static_cast<std::int32_t>(id),
              "an instance used longer than the time limit still answers");
        application->call("Quit", {});
    }
    check(process_ends(id), "an instance told to quit ends");
    check(no_fake_left(), "no instance is left after the time limit cases");
}

// An instance whose process cannot be found is told to quit and not used.
void check_process_not_found() {
    register_fake(L"Word.Application", FAKE_WORD_CLSID, L"word-without-window");
    register_fake(L"Excel.Application", FAKE_EXCEL_CLSID, L"excel-without-window");
    ComServer server;
    check_fails([&] { server.start("Word.Application"); },
                "Cannot start Word.Application: cannot watch its process (no window of class "
                "OpusApp has the caption it was given)",
                "Word without its main window");
    check_fails([&] { server.start("Excel.Application"); },
                "Cannot start Excel.Application: cannot watch its process (its main window "
                "belongs to no process)",
                "Excel without its main window");
    check(no_fake_left(), "an instance whose process was not found has quit");
    register_fake(L"Word.Application", FAKE_WORD_CLSID, L"word");
    register_fake(L"Excel.Application", FAKE_EXCEL_CLSID, L"excel");
}

struct BlockedCall {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD process_id = 0;
    std::string error;
};

DWORD WINAPI call_until_ended(void* context) {
    auto& call = *static_cast<BlockedCall*>(context);
    try {
        ComServer server;
        const auto application = server.start("Word.Application");
        call.process_id = static_cast<DWORD>(application->get("ProcessId").integer("ProcessId"));
        SetEvent(call.started);
        application->call("Wait", {600});
    } catch (const AutomationError& error) {
        call.error = error.what();
    }
    SetEvent(call.started);
    return 0;
}

// Shutdown: a call blocked in an instance fails at once, its process ends, no server starts any
// more. Last, since nothing starts afterwards.
void check_end_com_instances() {
    BlockedCall call;
    const HANDLE thread = CreateThread(nullptr, 0, call_until_ended, &call, 0, nullptr);
    WaitForSingleObject(call.started, 60000);
    Sleep(500);  // the call is on its way; had it not left yet, it fails all the same
    end_com_instances();
    check(WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0, "a blocked call returns");
    std::printf("expected error: %s\n", call.error.c_str());
    check(call.error.find("Word.Application.Wait was stopped: the program is closing, so "
                          "Word.Application was ended") != std::string::npos,
          "the blocked call fails with the cause");
    check(call.process_id != 0 && process_ends(call.process_id), "the instance's process ends");
    CloseHandle(thread);
    CloseHandle(call.started);
    check_fails([&] { ComServer().start("Excel.Application"); },
                "Cannot start Excel.Application: the program is closing", "start after shutdown");
    check(no_fake_left(), "no instance is left after shutdown");
}

}  // namespace

int main() {
    ComServer server;
    check_fails([&] { server.start("Quorvane.NoSuchServer"); },
                "Cannot start Quorvane.NoSuchServer: it is not installed", "unknown server");
    {
        const auto dictionary = server.start("Scripting.Dictionary");
        // Positional and named arguments of each kind, a text with non-ASCII letters.
        dictionary->call("Add", {"alpha", 1});
        dictionary->call("Add", {}, {{"Key", "beta"}, {"Item", true}});
        dictionary->call("Add", {"grüße", "wert ü"});
        check(dictionary->get("Count").integer("Count") == 3, "Count after three Add");
        check(dictionary->call("Exists", {"alpha"}).boolean("Exists"), "Exists");
        check(!dictionary->call("Exists", {"gamma"}).boolean("Exists"), "not Exists");
        check(dictionary->call("Item", {"alpha"}).integer("Item") == 1, "integer item");
        check(dictionary->call("Item", {"beta"}).boolean("Item"), "boolean item");
        check(dictionary->call("Item", {"grüße"}).text("Item") == "wert ü", "text item");

        // Objects in and out: a second instance stored as an item and read back.
        const auto other = server.start("Scripting.Dictionary");
        other->call("Add", {"x", 7});
        dictionary->call("Add", {"child", other});
        const Value child = dictionary->call("Item", {"child"});
        check(child.object("child")->get("Count").integer("Count") == 1, "returned object");

        // The error paths: the object's own exception, an unknown member, a wrong argument name.
        check_fails(
            [&] {
                dictionary->call("Add", {"alpha", 2});
            },
            "Scripting.Dictionary.Add failed", "duplicate key");
        check_fails([&] { dictionary->set("CompareMode", 1); },
                    "Scripting.Dictionary.CompareMode failed", "CompareMode of a filled one");
        check_fails([&] { dictionary->call("NoSuchMethod", {}); },
                    "Scripting.Dictionary has no member NoSuchMethod", "unknown member");
        check_fails(
            [&] {
                dictionary->call("Add", {}, {{"NoSuchArgument", 1}, {"Item", 1}});
            },
            "has no argument NoSuchArgument", "unknown argument name");
    }
    {
        // Property put and get on a fresh, empty instance.
        const auto dictionary = server.start("Scripting.Dictionary");
        dictionary->set("CompareMode", 1);
        check(dictionary->get("CompareMode").integer("CompareMode") == 1, "CompareMode put/get");
    }
    register_fake(L"Word.Application", FAKE_WORD_CLSID, L"word");
    register_fake(L"Excel.Application", FAKE_EXCEL_CLSID, L"excel");
    check_time_limit();
    check_process_not_found();
    check_end_com_instances();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
