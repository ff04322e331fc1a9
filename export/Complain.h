#pragma once
// Messages for the user.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// A message on standard error, as "vxpack: <text>", the text given whole
// or in pieces, in one write.
void Complain(std::string_view text);
void Complain(std::initializer_list<std::string_view> pieces);

// Messages held to be written together, in their order: each line as
// Complain writes it, all of them in one write at Give, when the holder
// goes (a failure that ends the run comes after them), or before the
// lines would pass HeldBytes.  A batch's warnings then cost a write, not
// one each; nothing else may be written to the user while lines are held.
class HeldComplaints {
 public:
  static constexpr std::size_t HeldBytes = 4096;

  HeldComplaints() = default;
  HeldComplaints(const HeldComplaints&) = delete;
  HeldComplaints& operator=(const HeldComplaints&) = delete;
  ~HeldComplaints() { Give(); }

  void Add(std::initializer_list<std::string_view> pieces);
  void Give();

 private:
  std::string Lines;
};
