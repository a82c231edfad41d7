#include "tape/basic_tokens.h"

#include <array>

namespace zantor {

namespace {

// The machines' own ROM tables: Homelab 2 at ROM 0x0411-0x04F1 (0x80-0xC8), Homelab 3 at
// ROM 0x1C3D (0x80-0xC8) and 0x265F (0xC9-0xE4), as the project's shared
// homelab-basic-tokens.md lists them from a public dump of the Homelab 2 ROM and a public
// disassembly of the Homelab 3 ROM. An empty word is a filler place, no keyword.
constexpr std::array<std::string_view, 0x49> kHomelab2 = {
    "^",     "+",    "-",       "*",    "/",     ">",     "<",      "=",     // 80
    "DL",    "GL",   "CR",      "HM",   "FN",    "AND",   "OR",     "CLR",   // 88
    "DIM",   "END",  "FOR",     "GOTO", "GOSUB", "IF",    "CONT",   "DATA",  // 90
    "LIST",  "READ", "NEXT",    "ON",   "POKE",  "DEFFN", "RETURN", "SAVE",  // 98
    "THEN",  "LOAD", "RESTORE", "STEP", "POP",   "NEW",   "TO",     "",      // A0
    "PRINT", "RUN",  "TRC",     "NOT",  "PLOT",  "CALL",  "INPUT",  "STR$",  // A8
    "LFT$",  "RGH$", "CHR$",    "MID$", "INT",   "ASC",   "LEN",    "ABS",   // B0
    "SGN",   "COS",  "PEEK",    "SQR",  "RND",   "SIN",   "TAN",    "USR",   // B8
    "VAL",   "ATN",  "POINT",   "EXP",  "LOG",   "",      "",       "",      // C0
    "FRE",                                                                   // C8
};

constexpr std::array<std::string_view, 0x65> kHomelab3 = {
    "^",        "+",      "-",       "*",      "/",      ">",     "<",      "=",       // 80
    "Pi",       "Rem",    "Cr",      "Hm",     "Inkey",  "and",   "or",     "cur",     // 88
    "Dim",      "End",    "For",     "Goto",   "Gosub",  "If",    "Cont",   "Data",    // 90
    "List",     "Read",   "Next",    "On",     "Poke",   "Ext",   "Return", "Save",    // 98
    "then",     "Load",   "Restore", "step",   "Pop",    "New",   "to",     "Beep",    // A0
    "Print",    "Run",    "Mon",     "not",    "Plot",   "Call",  "Input",  "str$",    // A8
    "lft$",     "rgh$",   "chr$",    "mid$",   "int",    "asc",   "len",    "abs",     // B0
    "sgn",      "cos",    "peek",    "sqr",    "rnd",    "sin",   "tan",    "usr",     // B8
    "val",      "atn",    "point",   "exp",    "log",    "",      "",       "",        // C0
    "fre",      "Key",    "New",     "Ext",    "Esave",  "Eload", "Merge",  "Verify",  // C8
    "Edit",     "Repeat", "Until",   "Delete", "Gosub#", "Goto#", "Return", "form$(",  // D0
    "hex$(",    "dec(",   "min(",    "max(",   "fsw(",   "mod(",  "Prg",    "fra(",    // D8
    "string$(", "%",      "$",       "var(",   "round(",                               // E0
};

// Both tables hold functions from STR$ to FRE; the tokeniser keeps their parenthesis out.
constexpr uint8_t kFirstFunction = 0xAF;
constexpr uint8_t kLastFunction = 0xC8;
constexpr uint8_t kHomelab3Rem = 0x89;

}  // namespace

std::optional<BasicToken> TokenOf(HomelabMachine machine, uint8_t code) {
    if (code < 0x80) return std::nullopt;
    const std::size_t index = code - 0x80;
    const bool three = machine == HomelabMachine::Homelab3;
    const std::string_view word = three ? (index < kHomelab3.size() ? kHomelab3[index] : "")
                                        : (index < kHomelab2.size() ? kHomelab2[index] : "");
    if (word.empty()) return std::nullopt;
    return BasicToken{.word = word,
                      .addsParenthesis = code >= kFirstFunction && code <= kLastFunction,
                      .restIsText = three && code == kHomelab3Rem};
}

}  // namespace zantor
