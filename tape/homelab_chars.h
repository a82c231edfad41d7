#pragma once
// Homelab characters as listings show them.

#include <cstdint>
#include <string>

namespace zantor {

// The character of a Homelab byte in UTF-8: ASCII from 0x20 to 0x7E, and the accented
// letters (some ASCII places and a few above 0x7F) as program names map them. Empty for a
// byte that is neither (control codes, graphics).
std::string HomelabCharText(uint8_t byte);

// A byte a listing cannot show as a character, written so that it reads back to the same
// byte: "{CD}". No Homelab byte lists as '{', which is é on the machine.
std::string EscapedByte(uint8_t byte);

// HomelabCharText, or EscapedByte where it is empty.
std::string ListedChar(uint8_t byte);

}  // namespace zantor
