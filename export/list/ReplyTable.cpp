#include "export/list/ReplyTable.h"

#include <algorithm>
#include <string>

#include "platform/Console.h"
#include "platform/ShownText.h"

void ShowTable(const std::vector<ListedReply>& replies) {
  std::size_t name = 4, bytes = 5, to = 2, subject = 7;
  for (const ListedReply& r : replies) {
    name = std::max(name, ShownWidth(r.Name));
    bytes = std::max(bytes, std::to_string(r.Bytes).size());
    to = std::max(to, ShownWidth(r.To));
    subject = std::max(subject, ShownWidth(r.Subject));
  }
  // The columns are measured in the characters the terminal shows.
  auto left = [](std::string s, std::size_t w) { return s.append(w - std::min(w, ShownWidth(s)), ' '); };
  auto right = [](std::string s, std::size_t w) { return s.insert(0, w - std::min(w, ShownWidth(s)), ' '); };
  auto row = [&](const std::string& n, const std::string& b, const std::string& t, const std::string& s,
                 const std::string& c, const std::string& l) {
    ConsoleWriteLine(left(n, name) + "  " + right(b, bytes) + "  " + left(t, to) + "  " + left(s, subject) + "  " +
                     right(c, 10) + "  " + right(l, 5));
  };
  row("File", "Bytes", "To", "Subject", "Conference", "Lines");
  for (const ListedReply& r : replies)
    row(r.Name, std::to_string(r.Bytes), r.To, r.Subject, std::to_string(r.Conference), std::to_string(r.Lines));
}

