// SPDX-License-Identifier: MIT
/* Calvix for C++20: the calvix_ API of calvix.h as RAII objects, values
 * and exceptions. Header-only; link with libcalvix as a C client does.
 *
 *   calvix::engine e({.strict = true});
 *   e.define("hyp", [](double a, double b) { return std::hypot(a, b); });
 *   calvix::handle x = e.lookup("x");
 *   e.set(x, 3);
 *   double d = e.eval("hyp(x, 4)").as_double();    // 5
 *   calvix::program p(e, "x*x + 1");
 *   e.set(x, 2.5);
 *   d = p.run().as_double();                        // 7.25
 *
 * Every failure is a calvix::error. An exception that a function defined
 * from a lambda throws never crosses the library: it fails the evaluation
 * with error 17 (CALVIX_FUNCFAILED), its what() the error's message. */
#ifndef CALVIX_HPP
#define CALVIX_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "calvix.h"

namespace calvix {

/* A failure: the code (1 to 17 for an evaluation's error, a negative
 * refusal such as CALVIX_ENAME), its message, and for an evaluation the
 * bytes of the token where it stopped. */
class error : public std::exception {
 public:
  error(int number, std::string message, size_t offset = 0, size_t length = 0)
      : number_(number), message_(std::move(message)), offset_(offset), length_(length) {}
  explicit error(int code) : error(code, calvix_message(code) ? calvix_message(code) : "") {}
  explicit error(const calvix_result &r)
      : error(r.error, r.message ? r.message : calvix_message(r.error), r.offset, r.length) {}
  int number() const noexcept { return number_; }
  const std::string &message() const noexcept { return message_; }
  size_t offset() const noexcept { return offset_; }
  size_t length() const noexcept { return length_; }
  const char *what() const noexcept override { return message_.c_str(); }

 private:
  int number_;
  std::string message_;
  size_t offset_, length_;
};

namespace detail {
inline void check(int code) {
  if (code != 0) throw error(code);
}
}  // namespace detail

/* A value: a 32-bit integer or a double, exactly as the engine has it. */
class value {
 public:
  value() : v_(int32_t{0}) {}
  value(int32_t i) : v_(i) {}
  value(double d) : v_(d) {}
  explicit value(const calvix_result &r) : value() {
    if (r.type == CALVIX_DOUBLE) v_ = r.dval;
    else v_ = r.ival;
  }
  explicit value(const calvix_value &v) : value() {
    if (v.type == CALVIX_DOUBLE) v_ = v.dval;
    else v_ = v.ival;
  }
  bool is_int() const noexcept { return std::holds_alternative<int32_t>(v_); }
  bool is_double() const noexcept { return !is_int(); }
  /* The integer; a double converts as the language's int() does not, so
   * asking a double for one is an error of the caller's. */
  int32_t as_int() const {
    if (!is_int()) throw error(CALVIX_EARG, "the value is a double");
    return std::get<int32_t>(v_);
  }
  double as_double() const noexcept { return is_int() ? std::get<int32_t>(v_) : std::get<double>(v_); }
  const std::variant<int32_t, double> &get() const noexcept { return v_; }
  /* Equal in type and value: 2 and 2.0 differ, as the language keeps them. */
  friend bool operator==(const value &, const value &) = default;
  calvix_value c() const noexcept {
    calvix_value r{};
    r.type = is_int() ? CALVIX_INT : CALVIX_DOUBLE;
    if (is_int()) r.ival = std::get<int32_t>(v_);
    r.dval = as_double();
    return r;
  }

 private:
  std::variant<int32_t, double> v_;
};

/* A variable's handle (engine::lookup): good until its engine is reset. */
class handle {
 public:
  handle() = default;
  explicit handle(calvix_var h) : h_(h) {}
  calvix_var get() const noexcept { return h_; }
  friend bool operator==(const handle &, const handle &) = default;

 private:
  calvix_var h_ = 0;
};

namespace detail {

// What a callable defined as a function takes and gives: a fixed count of
// arguments, each a double, an int32_t or a calvix::value, or one
// std::span<const value> for any number; it returns one of those three.
template <class T>
struct traits : traits<decltype(&std::remove_cvref_t<T>::operator())> {};
template <class R, class... A>
struct traits<R (*)(A...)> {
  using ret = R;
  using args = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class... A>
struct traits<R (&)(A...)> : traits<R (*)(A...)> {};
template <class R, class... A>
struct traits<R(A...)> : traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct traits<R (C::*)(A...) const> : traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct traits<R (C::*)(A...)> : traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct traits<R (C::*)(A...) const noexcept> : traits<R (*)(A...)> {};
template <class C, class R, class... A>
struct traits<R (C::*)(A...) noexcept> : traits<R (*)(A...)> {};
template <class R, class... A>
struct traits<R (*)(A...) noexcept> : traits<R (*)(A...)> {};

// Whether a callable's arguments are the one span of a variadic function.
template <class A>
struct isspan : std::false_type {};
template <>
struct isspan<std::tuple<std::span<const value>>> : std::true_type {};

template <class T>
inline constexpr bool isarg = std::is_same_v<T, double> || std::is_same_v<T, int32_t> || std::is_same_v<T, value>;

template <class T>
T argas(const calvix_value &v) {
  if constexpr (std::is_same_v<T, double>) return v.dval;
  else if constexpr (std::is_same_v<T, value>) return value(v);
  else {
    // An int32_t parameter takes an integer as it is and a double as the
    // language's int() would not: refused, the caller's function's error.
    if (v.type != CALVIX_INT) throw error(CALVIX_FUNCFAILED, "an integer argument expected");
    return v.ival;
  }
}

// A function's state, at an address that stays put: the callable and the
// message a failure leaves for the engine to copy.
struct fnbase {
  virtual ~fnbase() = default;
  virtual value call(int n, const calvix_value *args) = 0;
  std::string msg;
};

template <class F>
struct fnbox final : fnbase {
  explicit fnbox(F f) : f(std::move(f)) {}
  F f;
  value call(int n, const calvix_value *args) override {
    using tr = traits<F>;
    using A = typename tr::args;
    if constexpr (isspan<A>::value) {
      // On the stack, as many as a call can have: calls allocate nothing.
      static_assert(std::is_trivially_destructible_v<value>);
      alignas(value) unsigned char raw[sizeof(value) * CALVIX_NEST_MAX];
      value *v = reinterpret_cast<value *>(raw);
      for (int i = 0; i < n; i++) new (v + i) value(args[i]);
      return value(f(std::span<const value>(std::launder(v), static_cast<size_t>(n))));
    } else {
      return [&]<size_t... I>(std::index_sequence<I...>) {
        return value(f(argas<std::tuple_element_t<I, A>>(args[I])...));
      }(std::make_index_sequence<std::tuple_size_v<A>>{});
    }
  }
};

// The C callback of every function from C++: nothing thrown gets past it.
inline const char *CALVIX_API trampoline(void *ctx, int n, const calvix_value *args, calvix_value *out) noexcept {
  fnbase *b = static_cast<fnbase *>(ctx);
  try {
    *out = b->call(n, args).c();
    return nullptr;
  } catch (const std::exception &x) {
    try {
      b->msg = x.what();
    } catch (...) {
      return "exception in a function";
    }
  } catch (...) {
    return "exception in a function";
  }
  return b->msg.c_str();
}

}  // namespace detail

/* An engine of one's own (calvix_create); move-only, freed with it. */
class engine {
 public:
  struct options {
    int names = 0;  // 0 for CALVIX_NAMES_DEFAULT
    bool strict = false;
  };

  engine() : engine(options{}) {}
  explicit engine(options o) {
    calvix_config c = CALVIX_CONFIG_INIT;
    c.names = o.names;
    c.strict = o.strict;
    detail::check(calvix_create(&c, &e_));
  }
  ~engine() { calvix_free(e_); }
  engine(engine &&o) noexcept : e_(std::exchange(o.e_, nullptr)), fns_(std::move(o.fns_)) {}
  engine &operator=(engine &&o) noexcept {
    if (this != &o) {
      calvix_free(e_);
      e_ = std::exchange(o.e_, nullptr);
      fns_ = std::move(o.fns_);
    }
    return *this;
  }
  engine(const engine &) = delete;
  engine &operator=(const engine &) = delete;

  calvix_engine *get() const noexcept { return e_; }

  /* The text's value, with all its effects; an error throws. */
  value eval(std::string_view text) {
    calvix_result r;
    if (calvix_evaln(e_, text.data(), text.size(), &r) != 0) throw error(r);
    return value(r);
  }

  void set(const std::string &name, value v) {
    detail::check(v.is_int() ? calvix_setint(e_, name.c_str(), v.as_int())
                             : calvix_setdouble(e_, name.c_str(), v.as_double()));
  }
  value get(const std::string &name) const {
    calvix_result r;
    detail::check(calvix_get(e_, name.c_str(), &r));
    return value(r);
  }

  /* A variable's handle, the variable made when there is none. */
  handle lookup(const std::string &name) {
    calvix_var h;
    detail::check(calvix_lookup(e_, name.c_str(), &h));
    return handle(h);
  }
  void set(handle h, value v) {
    detail::check(v.is_int() ? calvix_hsetint(e_, h.get(), v.as_int())
                             : calvix_hsetdouble(e_, h.get(), v.as_double()));
  }
  value get(handle h) const {
    calvix_result r;
    detail::check(calvix_hget(e_, h.get(), &r));
    return value(r);
  }

  void reset() { detail::check(calvix_reset(e_)); }

  /* A function from a callable: its parameters (double, int32_t or
   * calvix::value each, at most CALVIX_ARGS_MAX; or one
   * std::span<const calvix::value> for any number) give its count, and it
   * returns a double, an int32_t or a calvix::value. */
  template <class F>
  void define(const std::string &name, F f) {
    using A = typename detail::traits<F>::args;
    using R = typename detail::traits<F>::ret;
    static_assert(std::is_same_v<R, double> || std::is_same_v<R, int32_t> || std::is_same_v<R, value>,
                  "a function returns a double, an int32_t or a calvix::value");
    int nargs;
    if constexpr (detail::isspan<A>::value) {
      nargs = CALVIX_VARARGS;
    } else {
      static_assert(std::tuple_size_v<A> <= CALVIX_ARGS_MAX, "at most CALVIX_ARGS_MAX arguments");
      static_assert([]<size_t... I>(std::index_sequence<I...>) {
        return (detail::isarg<std::tuple_element_t<I, A>> && ...);
      }(std::make_index_sequence<std::tuple_size_v<A>>{}), "each argument a double, an int32_t or a calvix::value");
      nargs = static_cast<int>(std::tuple_size_v<A>);
    }
    auto &b = fns_.emplace_back(std::make_unique<detail::fnbox<F>>(std::move(f)));
    int code = calvix_addfunc(e_, name.c_str(), nargs, detail::trampoline, b.get());
    if (code != 0) {
      fns_.pop_back();
      throw error(code);
    }
  }

 private:
  calvix_engine *e_ = nullptr;
  std::list<std::unique_ptr<detail::fnbase>> fns_;
};

/* A text compiled once for an engine and run any number of times, each run
 * what evaluating the text on that engine would give. The engine must
 * outlive it. */
class program {
 public:
  program(engine &e, std::string_view text) { detail::check(calvix_compile(e.get(), text.data(), text.size(), &p_)); }
  ~program() { calvix_progfree(p_); }
  program(program &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  program &operator=(program &&o) noexcept {
    if (this != &o) {
      calvix_progfree(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  program(const program &) = delete;
  program &operator=(const program &) = delete;

  /* The text's value, with all its effects; an error throws, and so does
   * a program moved from (CALVIX_EARG) or run from inside one of its
   * engine's functions (CALVIX_EBUSY). */
  value run() {
    calvix_result r{};
    int code = calvix_run(p_, &r);
    if (code < 0) throw error(code);
    if (code != 0) throw error(r);
    return value(r);
  }
  calvix_program *get() const noexcept { return p_; }

 private:
  calvix_program *p_ = nullptr;
};

}  // namespace calvix

#endif
