/*
 * Renders a program as Hungarian text for people to read, and supplies the wording and keys that
 * the JSON listing shares. ProgramListingText writes the block list, the memory map, the
 * structural problems and then each block's body, all appended to one string by the helpers. The
 * raw bytes come from the HTP blocks, while the split into BASIC, data and code comes from the
 * content, so both lists must be in the same order. BasText reduces the same content to the bare
 * BASIC lines.
 */
#include "tape/listing_text.h"

#include <cstdio>

#include "core/win1250.h"
#include "output/htp_writer.h"
#include "tape/hex_dump.h"
#include "tape/z80_listing.h"

namespace zantor {

namespace {

// The mask keeps the result at four digits, which the buffer and the callers that strip the $ rely
// on.
std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value & 0xFFFF);
    return text;
}

// Masking to a byte keeps the result at two digits, so it fits the buffer for any int.
std::string Hex2(int value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// The end is exclusive but is shown inclusive: 4000 and 4100 hex give $4000-$40FF. Taking 32 bits
// lets a block that fills memory to the top have the end 10000 hex, shown as $FFFF. An empty range
// shows only its start, since end - 1 would lie before it.
std::string Range(uint32_t from, uint32_t end) {
    return end > from ? Hex4(from) + "-" + Hex4(end - 1) : Hex4(from) + " (üres)";
}

std::string NameText(const std::string& name) {
    return name.empty() ? "(név nélkül)" : Win1250ToUtf8(ConvertPrgName(name));
}

// Problems with a negative line concern the block as a whole and get no prefix.
std::string LinePrefix(const BasicProblem& p) {
    return p.line >= 0 ? "sor " + std::to_string(p.line) + ": " : "";
}

const char* EntrySourceText(EntrySource source) {
    switch (source) {
        case EntrySource::Autostart:
            return "automatikus indítás";
        case EntrySource::BasicCall:
            return "CALL a BASIC programban";
        case EntrySource::FirstBlock:
            return "az első blokk eleje";
    }
    return "";
}

// Needs block.basic to be set; the callers test it first.
std::string BasicHeading(const BlockContent& block) {
    const BasicListing& basic = *block.basic;
    std::string text = "BASIC, " + MachineText(basic.machine);
    if (basic.machineGuessed) text += " (a tokenekből nem dönthető el)";
    text += ", " + std::to_string(basic.lines.size()) + " sor";
    if (basic.layout.protectedFlag) text += ", védett";
    return text;
}

// Needs codeFrom to be set. Code that starts later than the part being described has data before
// it, so the text names both; otherwise the whole part is code.
std::string CodeFromText(const BlockContent& b) {
    const uint32_t from = b.basic ? b.tailFrom : b.start;
    return *b.codeFrom > from ? "adat, gépi kód " + Hex4(*b.codeFrom) + "-tól" : "gépi kód";
}

// BASIC is tested first because such a block may also have a tail, which gets its own range on the
// same line. The autostart vector comes before the general kind so that it is not described by its
// kind alone.
void MapLines(std::string& out, const ProgramContent& content) {
    out += "Memóriatérkép:\n";
    for (const BlockContent& b : content.blocks) {
        out += "  " + Range(b.start, b.end) + "  ";
        if (b.basic) {
            out += BasicHeading(b);
            if (b.tailFrom < b.end) {
                out += "; utána " + Range(b.tailFrom, b.end) + ": ";
                out += b.codeFrom ? CodeFromText(b) : "adat";
            }
        } else if (b.autostartVector) {
            out += "automatikus indítás vektora";
        } else {
            out += ContentKindText(b.kind);
        }
        out += '\n';
    }
    out +=
        "  Automatikus indítás: " + (content.autostart ? Hex4(*content.autostart) : "nincs") + "\n";
    out += "  Belépési pont: ";
    // The source is read without a test, so whoever sets entry must set entrySource too. With no
    // entry point the program is started by RUN.
    out += content.entry ? Hex4(*content.entry) + " (" + EntrySourceText(*content.entrySource) + ")"
                         : std::string("nincs (RUN)");
    out += '\n';
}

// HexDump takes no end address, so the data is cut at to, which must lie between the block's start
// and its end.
void HexLines(std::string& out, const HtpBlock& block, uint32_t from, uint32_t to) {
    const auto data = std::span<const uint8_t>(block.data).first(to - block.start);
    for (const HexLine& line : HexDump(block.start, data, static_cast<uint16_t>(from))) {
        std::string bytes;
        // Missing bytes of a short last row are filled with three blanks each, so the character
        // column stays aligned: a row of 3 bytes gets 13 such fillers.
        for (std::size_t i = 0; i < kHexDumpWidth; ++i) {
            bytes += i < line.bytes.size() ? Hex2(line.bytes[i]) + " " : "   ";
        }
        out += Hex4(line.address).substr(1) + "  " + bytes + " " + line.chars + "\n";
    }
}

// Lists from the given address to wherever the disassembler stops; the whole block is passed, so
// addresses still count from its start.
void CodeLines(std::string& out, const HtpBlock& block, uint16_t from) {
    for (const Z80Line& line : DisassembleZ80(block.start, block.data, from)) {
        std::string bytes;
        for (uint8_t b : line.bytes) bytes += Hex2(b) + " ";
        // Four bytes at three columns each plus one space make 13, the room the longest Z80
        // instruction needs. Two bytes take 6 columns and get 7 blanks; the max keeps a longer row
        // from being cut.
        bytes.resize(std::max<std::size_t>(bytes.size(), 13), ' ');
        out += Hex4(line.address).substr(1) + "  " + bytes + line.text + "\n";
    }
}

// Writes the BASIC lines first, then whatever follows them as data, code or both. A block without
// BASIC goes straight to the second part, starting at its own first byte.
void BlockBody(std::string& out, const HtpBlock& block, const BlockContent& content) {
    if (content.basic) {
        for (const BasicLine& line : content.basic->lines) {
            out += std::to_string(line.number) + " " + line.text + "\n";
        }
        // Without this return a block that is all BASIC would get a heading for an empty tail.
        if (content.tailFrom >= content.end) return;
        out += "\nA program után, " + Range(content.tailFrom, content.end) + ":\n";
    }
    const uint32_t from = content.basic ? content.tailFrom : content.start;
    if (content.codeFrom) {
        // Bytes before the code are dumped as hex and the code begins exactly where the dump
        // stops, so no byte is shown twice.
        if (*content.codeFrom > from) HexLines(out, block, from, *content.codeFrom);
        CodeLines(out, block, *content.codeFrom);
    } else {
        HexLines(out, block, from, content.end);
    }
}

}  // namespace

// What value holds depends on the kind: a byte count for TooShort, an address for the moved text
// start and the end pointer, a single byte for StrayByte and UnknownToken. A new kind needs its
// own case here and in BasicProblemKey, or it yields an empty string.
std::string BasicProblemText(const BasicProblem& p) {
    switch (p.kind) {
        case BasicProblemKind::TooShort:
            return "a blokk a rendszerváltozók közben véget ér (" + std::to_string(p.value) +
                   " bájt)";
        case BasicProblemKind::TextStartMoved:
            return "a BASIC szöveg kezdete ($4030) " + Hex4(p.value) + ", nem $40A0";
        case BasicProblemKind::LineNumberNotRising:
            return LinePrefix(p) + "a sorszám nem nagyobb az előzőnél (" + std::to_string(p.value) +
                   ")";
        case BasicProblemKind::LineNotEnded:
            return LinePrefix(p) + "a blokk a sor közben véget ér, nincs sorvége";
        case BasicProblemKind::StrayByte:
            return LinePrefix(p) + Hex2(p.value) + " bájt a sorban: elveszett sorvége?";
        case BasicProblemKind::UnknownToken:
            return LinePrefix(p) + "ismeretlen token: " + Hex2(p.value);
        case BasicProblemKind::ParenthesesUnpaired:
            return LinePrefix(p) + "a zárójelek nem párosak: elveszett sorvége?";
        case BasicProblemKind::EndMarkerMissing:
            return "nincs programvég-jel: a szöveg a blokk végén (" + Hex4(p.address) +
                   ") ér véget, a programvég ($4018) " + Hex4(p.value);
        case BasicProblemKind::EndPointerWrong:
            return "a programvég ($4018) " + Hex4(p.value) + ", a szöveg vége " + Hex4(p.address);
    }
    return {};
}

// Five problems give the first three, joined by semicolons, and a note that 2 more exist. No
// problems give an empty string.
std::string BasicProblemsText(const std::vector<BasicProblem>& problems) {
    constexpr std::size_t kShown = 3;
    std::string text;
    for (std::size_t i = 0; i < problems.size() && i < kShown; ++i) {
        text += (i ? "; " : "") + BasicProblemText(problems[i]);
    }
    if (problems.size() > kShown)
        text += " (és még " + std::to_string(problems.size() - kShown) + ")";
    return text;
}

// These keys go into the JSON as the problem's kind, so changing one changes the output format,
// unlike the Hungarian wording above.
const char* BasicProblemKey(BasicProblemKind kind) {
    switch (kind) {
        case BasicProblemKind::TooShort:
            return "too_short";
        case BasicProblemKind::TextStartMoved:
            return "text_start_moved";
        case BasicProblemKind::LineNumberNotRising:
            return "line_number_not_rising";
        case BasicProblemKind::LineNotEnded:
            return "line_not_ended";
        case BasicProblemKind::StrayByte:
            return "stray_byte";
        case BasicProblemKind::UnknownToken:
            return "unknown_token";
        case BasicProblemKind::ParenthesesUnpaired:
            return "parentheses_unpaired";
        case BasicProblemKind::EndMarkerMissing:
            return "end_marker_missing";
        case BasicProblemKind::EndPointerWrong:
            return "end_pointer_wrong";
    }
    return "";
}

const char* ContentKindText(ContentKind kind) {
    switch (kind) {
        case ContentKind::Basic:
            return "BASIC";
        case ContentKind::MachineCode:
            return "gépi kód";
        case ContentKind::Data:
            return "adat";
    }
    return "";
}

// The language-neutral counterpart of ContentKindText, used where a program reads the result.
const char* ContentKindKey(ContentKind kind) {
    switch (kind) {
        case ContentKind::Basic:
            return "basic";
        case ContentKind::MachineCode:
            return "machine_code";
        case ContentKind::Data:
            return "data";
    }
    return "";
}

// Relies on the enum values being the machine numbers themselves, 2 and 3.
std::string MachineText(HomelabMachine machine) {
    return "Homelab " + std::to_string(static_cast<int>(machine));
}

// The block list at the top covers all blocks, but the bodies stop at the shorter of the two
// lists, so a block without content is named and not listed. With no blocks the name shows as
// missing.
std::string ProgramListingText(const std::vector<HtpBlock>& blocks, const ProgramContent& content) {
    std::string out = "Program: " + NameText(blocks.empty() ? "" : blocks.front().name) + "\n";
    out += "Blokkok:\n";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const HtpBlock& b = blocks[i];
        char line[160];
        std::snprintf(line, sizeof line, "  %zu. %s, %s, %zu bájt, záró bájt %s\n", i + 1,
                      NameText(b.name).c_str(),
                      Range(b.start, b.start + static_cast<uint32_t>(b.data.size())).c_str(),
                      b.data.size(), Hex2(b.endByte).c_str());
        out += line;
    }
    MapLines(out, content);
    out += "Szerkezeti hibák:";
    if (content.problems.empty()) out += " nincs";
    out += '\n';
    for (const BasicProblem& p : content.problems) out += "  " + BasicProblemText(p) + "\n";
    for (std::size_t i = 0; i < blocks.size() && i < content.blocks.size(); ++i) {
        const BlockContent& c = content.blocks[i];
        out += "\n" + std::to_string(i + 1) + ". blokk, " + Range(c.start, c.end) + ": ";
        out += c.basic ? BasicHeading(c) : std::string(ContentKindText(c.kind));
        out += "\n";
        BlockBody(out, blocks[i], c);
    }
    return out;
}

// Blocks without BASIC are skipped, and so are the bytes after a BASIC program. Several BASIC
// blocks run together with no separator, and a program without BASIC gives an empty string.
std::string BasText(const ProgramContent& content) {
    std::string out;
    for (const BlockContent& b : content.blocks) {
        if (!b.basic) continue;
        for (const BasicLine& line : b.basic->lines) {
            out += std::to_string(line.number) + " " + line.text + "\n";
        }
    }
    return out;
}

}  // namespace zantor
