/*
 * Turns exceptions into one-line summaries and adds notes to engine errors' messages.
 */
#include "errors.hpp"

namespace quorvane {

std::string failure_summary(const std::exception& error) {
    return summary_of(problem_of(error));
}

std::string failure_summary(const std::exception_ptr& failure) {
    return summary_of(problem_of(failure));
}

std::string unknown_failure_summary() {
    return summary_of(unknown_problem());
}

std::exception_ptr with_note(const std::exception_ptr& failure, const std::string& note) {
    try {
        // Rethrowing reveals the type behind the pointer; only an Error can be rebuilt with the
        // note, so any other exception returns untouched.
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.with_message(std::string(error.what()) + " (" + note + ")");
    } catch (...) {
        return failure;
    }
}

}  // namespace quorvane
