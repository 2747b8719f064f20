// Result<T>: what an operation that can fail for a reason worth telling
// returns: its value, or an Error that says why in words for a person.
// Status (Result<void>) is the same for an operation without a value.
//
//   Result<SearchForm> form = parseSearchForm(body);
//   if (!form) return badRequest(form.error());
//   use(*form);
//
// Both are [[nodiscard]]: a result that nobody looks at is a bug.
// Value types; no lock.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vellora {

struct Error {
    std::string text;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // Preconditions: ok() for the value, !ok() for the error.
    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const std::string& error() const { return std::get<1>(state_).text; }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const noexcept { return !error_; }
    explicit operator bool() const noexcept { return ok(); }
    // Precondition: !ok().
    const std::string& error() const { return error_->text; }

  private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace vellora
