/*
 * Turns single Homelab bytes into UTF-8 text through the program-name mapping, with a hex escape
 * as fallback.
 */
#include "tape/homelab_chars.h"

#include <cstdio>

#include "core/win1250.h"
#include "output/htp_writer.h"

namespace zantor {

std::string HomelabCharText(uint8_t byte) {
    const std::string raw(1, static_cast<char>(byte));
    const std::string mapped = ConvertPrgName(raw);
    // A byte the mapping changed is a letter even outside 20 to 7E, so the range only decides for
    // unchanged bytes.
    const bool accented = mapped != raw;
    if (!accented && (byte < 0x20 || byte > 0x7E)) return {};
    return Win1250ToUtf8(mapped);
}

std::string EscapedByte(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "{%02X}", byte);
    return text;
}

std::string ListedChar(uint8_t byte) {
    std::string text = HomelabCharText(byte);
    return text.empty() ? EscapedByte(byte) : text;
}

}  // namespace zantor
