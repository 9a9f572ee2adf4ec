// TItemEvent: a handler slot of an item, as small as a pointer while empty.
//
// Every item carries a handful of handlers (pointing, enter, leave, press,
// progress, ...) and most items never get any: a std::function held in
// place costs 32 bytes each whether set or not, which on scenes of tens of
// thousands of links and pads is a good part of an item. The slot keeps
// its function on the heap once one is given and reads and calls like a
// std::function: assign a callable or nil, test it, call it.

#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Sig>
class TItemEvent;

template <typename R, typename... Args>
class TItemEvent<R(Args...)> {
public:
  using TFunction = std::function<R(Args...)>;

  TItemEvent() = default;
  TItemEvent(std::nullptr_t) {}
  TItemEvent(const TItemEvent& Other) { *this = Other; }
  TItemEvent(TItemEvent&&) noexcept = default;
  TItemEvent& operator=(const TItemEvent& Other) {
    if (this != &Other) FFunction = Other.FFunction ? std::make_unique<TFunction>(*Other.FFunction) : nullptr;
    return *this;
  }
  TItemEvent& operator=(TItemEvent&&) noexcept = default;
  TItemEvent& operator=(std::nullptr_t) {
    FFunction.reset();
    return *this;
  }
  // Any callable a std::function of this signature takes; an empty
  // std::function leaves the slot empty.
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TItemEvent> &&
                                                    std::is_constructible_v<TFunction, F&&>>>
  TItemEvent& operator=(F&& Callable) {
    TFunction f(std::forward<F>(Callable));
    if (f) FFunction = std::make_unique<TFunction>(std::move(f));
    else FFunction.reset();
    return *this;
  }
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TItemEvent> &&
                                                    std::is_constructible_v<TFunction, F&&>>>
  TItemEvent(F&& Callable) {
    *this = std::forward<F>(Callable);
  }

  explicit operator bool() const noexcept { return FFunction != nullptr; }
  // The handler as a std::function (an empty one when none is set), for
  // callers that pass it on.
  const TFunction& Function() const noexcept { return FFunction ? *FFunction : Empty(); }
  operator const TFunction&() const noexcept { return Function(); }
  // Calls the handler; std::bad_function_call when none is set, as a
  // std::function does.
  R operator()(Args... A) const { return Function()(std::forward<Args>(A)...); }

private:
  static const TFunction& Empty() noexcept {
    static const TFunction empty;
    return empty;
  }
  std::unique_ptr<TFunction> FFunction;
};
