#pragma once
// The byte layout of the reply message file: 128-byte records, record 0 the
// BBS ID record, then the messages, each a header record followed by its
// text records.  Field offsets and widths of the message header are given
// here once, for the writer and for anything that walks a packet.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct HeaderField {
  std::size_t Offset;
  std::size_t Width;
};

constexpr HeaderField HeaderStatus{0, 1};           // ' ' public, '*' private
constexpr HeaderField HeaderConferenceText{1, 7};   // conference number, decimal
constexpr HeaderField HeaderDate{8, 8};             // MM-DD-YY
constexpr HeaderField HeaderTime{16, 5};            // HH:MM
constexpr HeaderField HeaderTo{21, 25};             // upper case
constexpr HeaderField HeaderFrom{46, 25};           // upper case
constexpr HeaderField HeaderSubject{71, 25};        // case kept
constexpr HeaderField HeaderPassword{96, 12};       // blanks
constexpr HeaderField HeaderReference{108, 8};      // 0x00 bytes
constexpr HeaderField HeaderBlockCount{116, 6};     // records of the message, header included
constexpr HeaderField HeaderActiveFlag{122, 1};
constexpr HeaderField HeaderConferenceWord{123, 2}; // 16-bit, low byte first
constexpr HeaderField HeaderTail{125, 3};           // logical number and network tag, 0x00

// A reply to a conference is posted for everyone to read; one to
// conference 0, which BBSes use for e-mail, is read by its addressee only.
// A BBS refuses or asks about a private post in a conference that takes
// only public ones, which is how conferences are usually set up.
constexpr std::uint8_t PublicStatus = ' ';
constexpr std::uint8_t PrivateStatus = '*';
constexpr std::uint16_t EMailConference = 0;
constexpr std::uint8_t ActiveFlagWritten = 0x61;
constexpr std::uint8_t ActiveFlagAlternative = 0xE1;  // what other writers put there
// Status bytes a message header may carry: public, private, comments to the
// operator and password-protected messages, read or not.
constexpr std::string_view HeaderStatusBytes = " -*+~`%^!#$";

// Ends every line of message text in the text records.
constexpr std::uint8_t LineEndByte = 0xE3;
// Ends the lines instead in a text of UTF-8 that holds the byte 0xE3, the
// first byte of every character from U+3000 to U+3FFF (kana, CJK
// punctuation): read as line ends, those would break its lines apart.  The
// message's section in the headers file then says that its lines end so.
constexpr std::uint8_t LineFeedByte = 0x0A;
// Fills the last text record of a message after its text.  BBSes trim
// blanks from the end of a message, and only blanks; a packet written
// before, with 0x00 bytes there, is still read as it stands.
constexpr std::uint8_t TextFillByte = ' ';
constexpr std::uint8_t OldTextFillByte = 0x00;

// The largest block count the six-digit field can hold.
constexpr std::uint32_t MaxBlockCount = 999999;
// Why a reply that would need more is refused.
constexpr std::string_view TooLongForOneMessage = "too long for one message";

constexpr std::string_view HeaderMarker = ":::HEADER:::";
