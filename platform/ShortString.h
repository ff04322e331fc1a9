#pragma once
// A text of at most N characters with its length, the value type of every
// text, path and record field in the program.  Construction and assignment
// keep only the first N characters.  Writing a shorter text over a longer
// one leaves the positions beyond the new length as they were, so a fixed
// store (the header date and time) keeps the tail of what it held; only
// assigning a ShortString of the same N copies it whole, its tail too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255, "a ShortString holds 1 to 255 characters");
  static constexpr std::size_t Capacity = N;

  std::uint8_t Len = 0;
  char Chars[N] = {};

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { Assign(text); }
  constexpr ShortString(const char* text) { Assign(std::string_view(text)); }
  template <std::size_t M>
  constexpr ShortString(const ShortString<M>& other) {
    Assign(other.View());
  }

  // Writes text over the first positions; the rest keep their bytes.
  constexpr void Assign(std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    for (std::size_t i = 0; i < n; ++i) Chars[i] = text[i];
    Len = static_cast<std::uint8_t>(n);
  }
  template <std::size_t M>
  constexpr ShortString& operator=(const ShortString<M>& other) {
    Assign(other.View());
    return *this;
  }
  constexpr ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  constexpr ShortString& operator=(const char* text) {
    Assign(std::string_view(text));
    return *this;
  }

  // Appends what still fits.
  constexpr ShortString& operator+=(std::string_view text) {
    std::size_t n = std::min(text.size(), N - Len);
    for (std::size_t i = 0; i < n; ++i) Chars[Len + i] = text[i];
    Len = static_cast<std::uint8_t>(Len + n);
    return *this;
  }
  constexpr ShortString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  constexpr std::size_t Length() const { return Len; }
  constexpr bool Empty() const { return Len == 0; }
  constexpr const char* Data() const { return Chars; }
  constexpr std::string_view View() const { return std::string_view(Chars, Len); }
  std::string Str() const { return std::string(Chars, Len); }
  constexpr char operator[](std::size_t i) const { return Chars[i]; }
  constexpr char& operator[](std::size_t i) { return Chars[i]; }

  friend constexpr bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
  template <std::size_t M>
  friend constexpr bool operator==(const ShortString& a, const ShortString<M>& b) {
    return a.View() == b.View();
  }
};

template <std::size_t N>
ShortString<255> operator+(const ShortString<N>& a, std::string_view b) {
  ShortString<255> r(a.View());
  r += b;
  return r;
}
