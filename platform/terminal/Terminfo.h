#pragma once
// A terminal's terminfo entry, loaded without touching the terminal, and
// the capabilities the presenter, the cursor and the bell use, turned into
// ready bytes (padding resolved by tputs).  Several entries may be loaded
// at once; each use makes its own the current one for the call.
#include <memory>
#include <string>

struct term;  // terminfo's TERMINAL

class Terminfo {
 public:
  // The entry of the terminal named by `name`, or by TERM when name is
  // nullptr; nullptr when there is none.  fd is the terminal's descriptor
  // (any descriptor will do; nothing is written to it).
  static std::unique_ptr<Terminfo> Load(const char* name, int fd);
  ~Terminfo();
  Terminfo(const Terminfo&) = delete;
  Terminfo& operator=(const Terminfo&) = delete;

  // Plain capabilities; empty when the terminal has none.
  std::string EnterAltScreen;   // smcup
  std::string LeaveAltScreen;   // rmcup
  std::string ClearScreen;      // clear
  std::string SaveCursor;       // sc
  std::string RestoreCursor;    // rc
  std::string ResetAttributes;  // sgr0
  std::string Bold;             // bold
  std::string Reverse;          // rev
  std::string Blink;            // blink
  std::string HideCursor;       // civis
  std::string ShowCursor;       // cnorm
  std::string Bell;             // bel
  std::string EnableAcs;        // enacs
  std::string EnterAcs;         // smacs
  std::string LeaveAcs;         // rmacs
  std::string AcsPairs;         // acsc: pairs of VT100 letter and the terminal's byte
  int Colours = 0;              // colors, 0 when absent
  bool AutoMargins = false;     // am
  bool NewlineGlitch = false;   // xenl

  bool CanPosition() const { return !CursorAddress.empty(); }
  bool HasColourCommands() const { return !SetAnsiForeground.empty() || !SetForeground.empty(); }
  bool HasAnsiColours() const { return !SetAnsiForeground.empty(); }

  // Appends cup for the 0-based row and column.
  void AppendMoveTo(std::string& out, int row, int column) const;
  // Appends setaf / setab (or setf / setb, in their own colour order) for an
  // ANSI colour number 0 to 15.
  void AppendForeground(std::string& out, int colour) const;
  void AppendBackground(std::string& out, int colour) const;

 private:
  Terminfo() = default;
  void AppendParameterised(std::string& out, const std::string& cap, int a, int b = 0) const;

  term* Entry = nullptr;
  std::string CursorAddress, SetAnsiForeground, SetAnsiBackground, SetForeground, SetBackground;
};
