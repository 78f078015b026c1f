#pragma once
// The automation interface the Office converter is written against: start a new, separate
// instance of a server by its programmatic identifier, get and set its properties by name, call
// its methods by name with positional and named arguments, and receive the objects they return.
// On Windows it is served by COM (IDispatch); elsewhere by a stand-in built on LibreOffice.
// Every failure is thrown as AutomationError.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::automation {

class Object;

// A value crossing the interface: nothing, a text, an integer, a boolean or an object.
class Value {
  public:
    Value() = default;
    Value(std::string text) : value_(std::move(text)) {}
    Value(const char* text) : value_(std::string(text)) {}
    Value(std::int32_t integer) : value_(integer) {}
    Value(bool boolean) : value_(boolean) {}
    Value(std::shared_ptr<Object> object) : value_(std::move(object)) {}

    bool is_empty() const noexcept { return std::holds_alternative<std::monostate>(value_); }
    bool is_text() const noexcept { return std::holds_alternative<std::string>(value_); }
    bool is_integer() const noexcept { return std::holds_alternative<std::int32_t>(value_); }
    bool is_boolean() const noexcept { return std::holds_alternative<bool>(value_); }
    bool is_object() const noexcept {
        return std::holds_alternative<std::shared_ptr<Object>>(value_);
    }

    // Each throws AutomationError when the value is of another kind; `what` names the value in
    // that message ("the result of Open").
    const std::string& text(const std::string& what) const;
    std::int32_t integer(const std::string& what) const;
    bool boolean(const std::string& what) const;
    const std::shared_ptr<Object>& object(const std::string& what) const;

    // "nothing", a quoted text, the number, "true"/"false" or "object": for messages and logs.
    std::string describe() const;

  private:
    std::variant<std::monostate, std::string, std::int32_t, bool, std::shared_ptr<Object>> value_;
};

struct NamedArgument {
    std::string name;
    Value value;
};

// An automation object: an application instance or an object one of its members returned.
class Object {
  public:
    virtual ~Object() = default;
    virtual Value get(const std::string& property) = 0;
    virtual void set(const std::string& property, const Value& value) = 0;
    virtual Value call(const std::string& method, const std::vector<Value>& positional,
                       const std::vector<NamedArgument>& named = {}) = 0;
};

// Starts automation servers.
class Server {
  public:
    virtual ~Server() = default;
    // A new, separate instance of the server registered under `prog_id`; never a connection to
    // an instance that is already running.
    virtual std::shared_ptr<Object> start(const std::string& prog_id) = 0;
};

}  // namespace quorvane::automation
