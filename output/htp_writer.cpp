/*
 * Turns blocks read from tape into HTP files on disk. SaveHtp builds the image, takes time and
 * name from the first block and hands them to WriteHtpFile, which translates the name, places the
 * file and falls back to a neutral name when the real one cannot be used. SaveDamaged completes a
 * copy of a failed block so that it can go the same way, then writes a mask of the unsure bytes
 * beside it.
 */
#include "output/htp_writer.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/io_error.h"
#include "core/time_text.h"
#include "core/win1250.h"

namespace zantor {

namespace {

// Codes without an entry map to themselves. Codes 92 and 124, backslash and bar in ASCII, become
// letters here, so they do not lead IsRefusedName to refuse a converted name.
constexpr std::array<uint8_t, 256> MakeNameTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    t[64] = 193;   // Á
    t[91] = 201;   // É
    t[92] = 214;   // Ö
    t[93] = 220;   // Ü
    t[95] = 211;   // Ó
    t[123] = 233;  // é
    t[124] = 246;  // ö
    t[125] = 252;  // ü
    t[126] = 243;  // ó
    t[127] = 225;  // á
    t[149] = 218;  // Ú
    t[157] = 219;  // Ű
    t[169] = 237;  // í
    t[181] = 250;  // ú
    t[188] = 245;  // ő
    t[189] = 251;  // ű
    return t;
}
constexpr std::array<uint8_t, 256> kNameTable = MakeNameTable();

const std::string kInfo = "HLT mentés info: ";

// Why a name cannot stand in the file system, for its log line; empty when the error is
// not about the name.
std::string NameRefusal(int error) {
    switch (error) {
        case ENAMETOOLONG:
            return "A fájlnév túl hosszú a fájlrendszer számára: '";
        case EILSEQ:
            return "A fájlrendszer nem tudja tárolni a fájlnév karaktereit: '";
        default:
            return {};
    }
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

std::string ConvertPrgName(std::string_view name) {
    std::string out(name);
    // The cast to uint8_t matters where char is signed: code 181 would otherwise be a negative
    // index.
    for (char& c : out) c = static_cast<char>(kNameTable[static_cast<uint8_t>(c)]);
    return out;
}

bool IsRefusedName(std::string_view convertedName) {
    for (char ch : convertedName) {
        auto c = static_cast<uint8_t>(ch);
        // The bytes Windows-1250 leaves undefined become C1 control characters.
        if ((c >= 1 && c <= 31) || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' ||
            c == '>' || c == '?' || c == '\\' || c == '|' || c == 0x81 || c == 0x83 || c == 0x88 ||
            c == 0x90 || c == 0x98) {
            return true;
        }
    }
    return false;
}

std::string HtpImage(const std::vector<const BlockRead*>& blocks) {
    std::string image;
    for (const BlockRead* b : blocks) {
        image.append(256, '\0');
        image.push_back(static_cast<char>(0xA5));
        image.append(b->name);
        image.push_back('\0');
        image.push_back(static_cast<char>(b->start & 0xFF));
        image.push_back(static_cast<char>(b->start >> 8));
        image.push_back(static_cast<char>(b->length & 0xFF));
        image.push_back(static_cast<char>(b->length >> 8));
        // Reads length bytes whatever the size of data, so data must hold at least that many;
        // SaveDamaged pads its block for this.
        image.append(reinterpret_cast<const char*>(b->data.data()), b->length);
        image.push_back(static_cast<char>(b->checksumComputed));
        image.push_back(static_cast<char>(b->endByte));
    }
    return image;
}

PlacedFile WriteHtpFile(const std::filesystem::path& folder, const std::string& timeText,
                        std::string_view tapeName, std::string_view image, LogSink& log,
                        std::string_view suffix) {
    const std::string converted = ConvertPrgName(tapeName);
    // The name is used inside folder only: a refused byte (a slash among them) never
    // reaches the file system.
    const std::string fileName =
        timeText + "_" + Win1250ToUtf8(converted) + std::string(suffix) + ".Htp";
    const std::string fallbackName =
        timeText + "_original_filename_invalid" + std::string(suffix) + ".Htp";

    const bool refused = IsRefusedName(converted);
    if (refused) {
        log.LogLine(kInfo +
                    "Az eredeti programnév Windows számára illegális karaktereket tartalmaz: '" +
                    fileName + "'");
    }
    // The image is written once, to a temporary file. That file is still there when PlaceNew
    // throws over a bad name, so the fallback below only changes the name and places it again.
    OutputFile out(folder, refused ? fallbackName : fileName);
    out.Write(image);
    PlacedFile placed;
    if (refused) {
        placed = out.PlaceNew();
    } else {
        try {
            placed = out.PlaceNew();
        } catch (const IoError& e) {
            const std::string why = NameRefusal(e.Errno());
            if (why.empty()) throw;
            // The name comes from the error because a numbered one may have failed: a name that
            // just fits can become too long once _2 is added.
            log.LogLine(kInfo + why + FileNameOf(e.Path()) + "'");
            out.SetName(fallbackName);
            placed = out.PlaceNew();
        }
    }
    // Also set when an existing numbered file already holds this content, so the line is logged
    // then too.
    if (placed.renamed) {
        log.LogLine(kInfo + "'" + FileNameOf(out.Path()) +
                    "' már létezik más tartalommal, ezért '" + FileNameOf(placed.path) +
                    "' néven mentve");
    }
    return placed;
}

bool WorthSalvaging(const Place& place) {
    return !place.program && place.OfTheTape() && place.best.lengthDone &&
           place.outcome != BlockOutcome::Duplicate;
}

SalvagedFiles SaveDamaged(const Place& place, const std::filesystem::path& folder,
                          uint32_t sampleRate, LogSink& log) {
    BlockRead block = place.best;
    // Where the reads were voted, the bytes as the voices decided them.
    if (place.vote && place.vote->refusal == VoteRefusal::BytesUndecided &&
        place.vote->votedData.size() == block.length) {
        block.data = place.vote->votedData;
    }
    // Done before the sum, which has to cover the bytes as written. The sum wraps at 256: bytes
    // 200 and 100 give 44.
    block.data.resize(block.length, 0);
    uint8_t sum = 0;
    for (uint8_t b : block.data) sum = static_cast<uint8_t>(sum + b);
    block.checksumComputed = sum;
    if (!block.endDone) block.endByte = 0;
    const PlacedFile placed = SaveHtp({&block}, folder, sampleRate, log, "_serult");
    // Data, checksum and end byte follow the leader, the sync byte, the name, its 0 and
    // the four header bytes.
    const uint64_t first = 256 + 1 + block.name.size() + 1 + 4;
    std::string mask;
    for (const ByteRange& r : place.weakBytes) {
        mask += std::to_string(first + r.first) + "-" +
                std::to_string(first + r.first + r.count - 1) + "\n";
    }
    // Taken from the placed path, not the requested name, so that a file numbered _serult_2.Htp
    // gets _serult_2.mask.
    std::filesystem::path maskName = std::filesystem::path(placed.path).filename();
    maskName.replace_extension(".mask");
    try {
        OutputFile out(folder, maskName.string());
        out.Write(mask);
        return {placed, out.PlaceReplacing(std::nullopt)};
    } catch (...) {
        // A salvaged block without its mask would pass for a good one.
        std::error_code ignored;
        // An unchanged file was there before this call and stays. The error_code overload keeps a
        // failed removal from replacing the exception being passed on.
        if (!placed.unchanged) std::filesystem::remove(placed.path, ignored);
        throw;
    }
}

PlacedFile SaveHtp(const std::vector<const BlockRead*>& blocks, const std::filesystem::path& folder,
                   uint32_t sampleRate, LogSink& log, std::string_view suffix) {
    // Needs at least one block: front() of an empty vector is undefined.
    const BlockRead& first = *blocks.front();
    return WriteHtpFile(folder, PosToFileTime(static_cast<int32_t>(first.position), sampleRate),
                        first.name, HtpImage(blocks), log, suffix);
}

}  // namespace zantor
