#pragma once
// Force-included in the fuzz build only.  clang before 15 lacks the
// builtin that the standard library's <source_location> is made from, so
// that header declares nothing there; this gives the same class, built on
// the older builtins (constexpr: clang 14 rejects a consteval one in a
// default argument), so that the code base compiles unchanged.
#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = __builtin_COLUMN()) noexcept {
    source_location here;
    here.File = file;
    here.Function = function;
    here.Line = line;
    here.Column = column;
    return here;
  }
  constexpr source_location() noexcept = default;
  constexpr unsigned line() const noexcept { return Line; }
  constexpr unsigned column() const noexcept { return Column; }
  constexpr const char* file_name() const noexcept { return File; }
  constexpr const char* function_name() const noexcept { return Function; }

 private:
  const char* File = "";
  const char* Function = "";
  unsigned Line = 0;
  unsigned Column = 0;
};
}  // namespace std
#endif
