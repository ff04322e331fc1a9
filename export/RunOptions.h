#pragma once
// The options of the command line that change how a run or a listing
// works, as opposed to those that ask for something else (help, version).

struct RunOptions {
  bool PrivateReplies = false;  // --private: every reply marked private
  bool Quiet = false;           // -q, --quiet: nothing on standard output unless something needs the user
  bool PackAgain = false;       // --pack-again: pack a message file whose earlier packing was cut off
  bool NoHeadersFile = false;   // --no-headers-file: the archive holds the message file alone
};
