#include "platform/terminal/Terminfo.h"

#include <curses.h>
#include <term.h>

#include "platform/terminal/TextAttributes.h"

namespace {

// tputs hands its bytes to a function of one character; they are collected
// here for the call in progress.
std::string* Sink = nullptr;
int CollectByte(int c) {
  Sink->push_back(static_cast<char>(c));
  return c;
}

void Expand(std::string& out, const char* cap) {
  std::string* old = Sink;
  Sink = &out;
  tputs(cap, 1, CollectByte);
  Sink = old;
}

// The raw text of a string capability, "" when absent.
std::string Raw(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

// A plain capability with its padding resolved.
std::string Ready(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  Expand(out, s);
  return out;
}

// Makes an entry the current one for the length of a scope.
class CurrentEntry {
 public:
  explicit CurrentEntry(TERMINAL* t) : Old(set_curterm(t)) {}
  ~CurrentEntry() { set_curterm(Old); }
  CurrentEntry(const CurrentEntry&) = delete;
  CurrentEntry& operator=(const CurrentEntry&) = delete;

 private:
  TERMINAL* Old;
};

}  // namespace

std::unique_ptr<Terminfo> Terminfo::Load(const char* name, int fd) {
  TERMINAL* previous = cur_term;
  int status = 0;
  if (setupterm(name, fd, &status) != OK || status != 1) {
    set_curterm(previous);
    return nullptr;
  }
  std::unique_ptr<Terminfo> t(new Terminfo);
  t->Entry = cur_term;
  t->EnterAltScreen = Ready("smcup");
  t->LeaveAltScreen = Ready("rmcup");
  t->ClearScreen = Ready("clear");
  t->SaveCursor = Ready("sc");
  t->RestoreCursor = Ready("rc");
  t->ResetAttributes = Ready("sgr0");
  t->Bold = Ready("bold");
  t->Reverse = Ready("rev");
  t->Blink = Ready("blink");
  t->HideCursor = Ready("civis");
  t->ShowCursor = Ready("cnorm");
  t->Bell = Ready("bel");
  t->EnableAcs = Ready("enacs");
  t->EnterAcs = Ready("smacs");
  t->LeaveAcs = Ready("rmacs");
  t->AcsPairs = Raw("acsc");
  t->CursorAddress = Raw("cup");
  t->SetAnsiForeground = Raw("setaf");
  t->SetAnsiBackground = Raw("setab");
  t->SetForeground = Raw("setf");
  t->SetBackground = Raw("setb");
  const int colours = tigetnum("colors");
  t->Colours = colours > 0 ? colours : 0;
  t->AutoMargins = tigetflag("am") > 0;
  t->NewlineGlitch = tigetflag("xenl") > 0;
  set_curterm(previous);
  return t;
}

Terminfo::~Terminfo() {
  if (Entry != nullptr) del_curterm(Entry);
}

void Terminfo::AppendParameterised(std::string& out, const std::string& cap, int a, int b) const {
  if (cap.empty()) return;
  CurrentEntry current(Entry);
  const char* s = tiparm(cap.c_str(), a, b);
  if (s != nullptr) Expand(out, s);
}

void Terminfo::AppendMoveTo(std::string& out, int row, int column) const {
  AppendParameterised(out, CursorAddress, row, column);
}

void Terminfo::AppendForeground(std::string& out, int colour) const {
  if (!SetAnsiForeground.empty())
    AppendParameterised(out, SetAnsiForeground, colour);
  else
    AppendParameterised(out, SetForeground, AnsiColour(colour & 7) | (colour & 8));
}

void Terminfo::AppendBackground(std::string& out, int colour) const {
  if (!SetAnsiBackground.empty())
    AppendParameterised(out, SetAnsiBackground, colour);
  else
    AppendParameterised(out, SetBackground, AnsiColour(colour & 7) | (colour & 8));
}
