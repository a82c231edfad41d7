/*
 * Builds the JSON form of a listing from the parsed blocks and the content worked out for them.
 * ListingJson pairs the two lists by index and joins the program's summary from ContentJson with
 * one object per block. Inside a block the data splits into BASIC lines, a hex dump and
 * disassembled code, and a part that does not exist gets no key.
 */
#include "tape/listing_json.h"

#include "core/win1250.h"
#include "output/htp_writer.h"
#include "tape/hex_dump.h"
#include "tape/listing_text.h"
#include "tape/z80_listing.h"

namespace zantor {

namespace {

using json = nlohmann::ordered_json;

// An unset value becomes null instead of a missing key, so readers find the key either way.
template <typename T>
json Optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Both limits are addresses, to being exclusive. HexDump runs to the end of what it gets, so the
// data is cut at to first; to must lie between the block's start and its end.
json HexJson(const HtpBlock& block, uint32_t from, uint32_t to) {
    json lines = json::array();
    const auto data = std::span<const uint8_t>(block.data).first(to - block.start);
    for (const HexLine& l : HexDump(block.start, data, static_cast<uint16_t>(from))) {
        lines.push_back({{"address", l.address}, {"bytes", HexBytes(l.bytes)}, {"chars", l.chars}});
    }
    return lines;
}

json BlockListingJson(const HtpBlock& block, const BlockContent& c) {
    json out = {{"name", Win1250ToUtf8(ConvertPrgName(block.name))},
                {"start", block.start},
                {"length", block.data.size()},
                {"end_byte", block.endByte},
                {"kind", ContentKindKey(c.kind)}};
    if (c.basic) {
        json lines = json::array();
        for (const BasicLine& l : c.basic->lines) {
            lines.push_back({{"number", l.number}, {"address", l.address}, {"text", l.text}});
        }
        out["basic"] = std::move(lines);
    }
    // With a BASIC listing only the tail after it is dumped; an empty tail adds neither hex nor
    // code.
    const uint32_t from = c.basic ? c.tailFrom : c.start;
    if (from >= c.end) return out;
    // With no code the hex part reaches the block's end. From 4300 to 4400 hex with code at 4350,
    // hex covers 4300 to 434F and the disassembly starts at 4350.
    const uint32_t codeFrom = c.codeFrom ? *c.codeFrom : c.end;
    if (codeFrom > from) out["hex"] = HexJson(block, from, codeFrom);
    if (c.codeFrom) {
        json code = json::array();
        for (const Z80Line& l : DisassembleZ80(block.start, block.data, *c.codeFrom)) {
            code.push_back(
                {{"address", l.address}, {"bytes", HexBytes(l.bytes)}, {"text", l.text}});
        }
        out["code"] = std::move(code);
    }
    return out;
}

}  // namespace

json ContentJson(const ProgramContent& content) {
    json problems = json::array();
    for (const BasicProblem& p : content.problems) {
        json problem = {{"kind", BasicProblemKey(p.kind)}, {"address", p.address}};
        // A negative line marks a problem that is tied to no line number.
        problem["line"] = p.line >= 0 ? json(p.line) : json(nullptr);
        problem["value"] = p.value;
        problem["text"] = BasicProblemText(p);
        problems.push_back(std::move(problem));
    }
    json machine = nullptr;
    if (content.machine) machine = static_cast<int>(*content.machine);
    return {{"kind", ContentKindKey(content.kind)},
            {"machine", machine},
            {"machine_guessed", content.machineGuessed},
            {"basic_lines", content.basicLines},
            {"autostart", Optional(content.autostart)},
            {"entry", Optional(content.entry)},
            {"problems", std::move(problems)}};
}

json ListingJson(const std::vector<HtpBlock>& blocks, const ProgramContent& content) {
    json list = json::array();
    for (std::size_t i = 0; i < blocks.size() && i < content.blocks.size(); ++i) {
        list.push_back(BlockListingJson(blocks[i], content.blocks[i]));
    }
    return {
        {"name", blocks.empty() ? std::string() : Win1250ToUtf8(ConvertPrgName(blocks[0].name))},
        {"content", ContentJson(content)},
        {"blocks", std::move(list)}};
}

}  // namespace zantor
