// The COM client against a real IDispatch: Wine's Scripting.Dictionary. Built with MinGW-w64 and
// run under Wine (GoogleTest is not cross-built, so this is a small program with its own checks).

#include <cstdio>
#include <functional>
#include <string>

#include "automation/com_server.hpp"
#include "errors.hpp"

using quorvane::AutomationError;
using quorvane::automation::ComServer;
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
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
