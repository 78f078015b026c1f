/*
 * Reads the typed content of a Value. Each accessor checks which alternative is held and, on a
 * mismatch, throws AutomationError built from the caller's name for the value and describe(), for
 * example "the result of Open is "x", not an integer".
 */
#include "automation.hpp"

#include "core/errors.hpp"

namespace quorvane::automation {

namespace {

[[noreturn]] void wrong_kind(const std::string& what, const char* expected, const Value& value) {
    throw AutomationError(what + " is " + value.describe() + ", not " + expected);
}

}  // namespace

const std::string& Value::text(const std::string& what) const {
    if (!is_text()) {
        wrong_kind(what, "a text", *this);
    }
    return std::get<std::string>(value_);
}

std::int32_t Value::integer(const std::string& what) const {
    if (!is_integer()) {
        wrong_kind(what, "an integer", *this);
    }
    return std::get<std::int32_t>(value_);
}

bool Value::boolean(const std::string& what) const {
    if (!is_boolean()) {
        wrong_kind(what, "a boolean", *this);
    }
    return std::get<bool>(value_);
}

const std::shared_ptr<Object>& Value::object(const std::string& what) const {
    // An object alternative holding a null pointer is rejected too, so a caller never receives a
    // null object; the message still describes it as an object.
    if (!is_object() || !std::get<std::shared_ptr<Object>>(value_)) {
        wrong_kind(what, "an object", *this);
    }
    return std::get<std::shared_ptr<Object>>(value_);
}

std::string Value::describe() const {
    if (is_text()) {
        // Texts are put in double quotes as they are, without escaping.
        return "\"" + std::get<std::string>(value_) + "\"";
    }
    if (is_integer()) {
        return std::to_string(std::get<std::int32_t>(value_));
    }
    if (is_boolean()) {
        return std::get<bool>(value_) ? "true" : "false";
    }
    if (is_object()) {
        return "object";
    }
    return "nothing";
}

}  // namespace quorvane::automation
