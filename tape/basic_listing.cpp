/*
 * Turns the stored lines of a BASIC block into readable text and collects the addresses its CALLs
 * name. ListBasic reads the layout, settles the machine, given or voted for by the tokens, and
 * only then lists, since one code can be a different keyword on each machine. Every line gets a
 * LineLister of its own, while all of them add to one problem list, which is joined to the
 * layout's and sorted by address.
 */
#include "tape/basic_listing.h"

#include <algorithm>

#include "tape/homelab_chars.h"

namespace zantor {

namespace {

constexpr uint8_t kQuote = 0x22;
constexpr uint8_t kCall = 0xAD;       // CALL on both machines
constexpr uint8_t kHexPrefix = 0xE2;  // Homelab 3's $
constexpr uint8_t kAssign = 0x87;     // =
constexpr uint8_t kDl = 0x88;         // Homelab 2's DL, Homelab 3's Pi
constexpr uint8_t kGl = 0x89;         // Homelab 2's GL, Homelab 3's Rem
constexpr uint8_t kArrayOpen = 0x1F;  // ( after a one-letter name

bool IsUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool IsLower(uint8_t b) { return b >= 'a' && b <= 'z'; }
bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
// After a two-letter name, ( is stored as the second letter minus 64.
bool IsSecondLetterOpen(uint8_t b) { return b >= 1 && b <= 26; }

// Evidence for a machine, counted over the lines.
struct Votes {
    bool onlyThree = false;  // a token Homelab 2 has no keyword for
    int three = 0;
    int two = 0;
};

// Only tokens outside quotes count. kDl or kGl before an = speaks for Homelab 2; kGl without one
// speaks for Homelab 3, also as the last byte of a line, where next is 0. kDl without an = says
// nothing.
void VoteLine(std::span<const uint8_t> text, Votes& votes) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = text[i];
        if (b == kQuote) inString = !inString;
        if (inString || b < 0x80) continue;
        const uint8_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (!TokenOf(HomelabMachine::Homelab2, b) && TokenOf(HomelabMachine::Homelab3, b)) {
            votes.onlyThree = true;
        } else if ((b == kDl || b == kGl) && next == kAssign) {
            ++votes.two;
        } else if (b == kGl) {
            ++votes.three;
            return;  // the rest of a Homelab 3 REM is text
        }
    }
}

// Lists one line with i_ as the cursor: a helper that uses up a following byte moves i_ on, and
// the loop then steps past it. The state is never reset, so Text is for one call. The line and the
// problem list are held by reference and must outlive the object.
class LineLister {
  public:
    LineLister(HomelabMachine machine, const BasicLineBytes& line,
               std::vector<BasicProblem>& problems)
        : machine_(machine), line_(line), problems_(problems) {}

    std::string Text() {
        const auto text = line_.text;
        for (i_ = 0; i_ < text.size(); ++i_) {
            const uint8_t b = text[i_];
            if (inString_ || restIsText_) {
                // A quote in the text after a restIsText token opens and closes nothing and is
                // listed as it stands.
                if (b == kQuote && inString_) inString_ = false;
                // No key types a 0 byte: there it is the high byte of a line number.
                if (b == 0) Problem(BasicProblemKind::StrayByte, b);
                out_ += ListedChar(b);
            } else if (b == kQuote) {
                inString_ = true;
                out_ += '"';
            } else if (b >= 0x80) {
                Token(b);
            } else if (IsLower(b)) {
                StringName(b);
            } else if (IsUpper(b)) {
                out_ += static_cast<char>(b);
                if (const char* open = ArrayOpen()) Open(open);
            } else if (b == '(' || b == ')') {
                depth_ += b == '(' ? 1 : -1;
                // Kept apart from the depth, since ")(" ends at 0 and would pass for paired.
                if (depth_ < 0) unpaired_ = true;
                out_ += static_cast<char>(b);
            } else if (b < 0x20) {
                Problem(BasicProblemKind::StrayByte, b);
                out_ += EscapedByte(b);
            } else {
                out_ += ListedChar(b);
            }
        }
        if (unpaired_ || depth_ != 0) Problem(BasicProblemKind::ParenthesesUnpaired, depth_);
        return out_;
    }

  private:
    void Open(std::string_view text) {
        out_ += text;
        ++depth_;
    }

    // The 0 given past the end fits none of the callers' tests, so they do not step beyond the
    // line.
    uint8_t Next() const { return i_ + 1 < line_.text.size() ? line_.text[i_ + 1] : 0; }

    // The ( an array's name hides in the byte after its first letter: "(" after a one-letter
    // name, "X(" after XY, the second letter's code minus 64.
    const char* ArrayOpen() {
        const uint8_t n = Next();
        if (n == kArrayOpen) {
            ++i_;
            return "(";
        }
        if (IsSecondLetterOpen(n)) {
            ++i_;
            // The bytes 'A', 2 give "AB(": Text writes the A, and 2 + 64 is the B. The result
            // points into the object and the next such name overwrites it.
            second_[0] = static_cast<char>(n + 64);
            return second_;
        }
        return nullptr;
    }

    // A string variable: its first letter in lower case, no $ stored.
    void StringName(uint8_t first) {
        // 'a' alone gives A$, 'a' 1F gives A$(, and both 'a' 02 and 'a' 'B' 1F give AB$(.
        out_ += static_cast<char>(first - 'a' + 'A');
        const uint8_t n = Next();
        if (IsUpper(n) || IsDigit(n)) {
            out_ += static_cast<char>(n);
            ++i_;
            out_ += '$';
            if (Next() == kArrayOpen) {
                ++i_;
                Open("(");
            }
            return;
        }
        if (n == kArrayOpen) {
            ++i_;
            Open("$(");
        } else if (IsSecondLetterOpen(n)) {
            ++i_;
            out_ += static_cast<char>(n + 64);
            Open("$(");
        } else {
            out_ += '$';
        }
    }

    void Token(uint8_t code) {
        const std::optional<BasicToken> token = TokenOf(machine_, code);
        if (!token) {
            Problem(BasicProblemKind::UnknownToken, code);
            out_ += EscapedByte(code);
            return;
        }
        out_ += token->word;
        if (token->addsParenthesis) Open("(");
        // A keyword that carries its own parenthesis is already written out, so only the depth
        // rises; a word that is nothing but ( is not counted here.
        if (token->word.size() > 1 && token->word.ends_with('(')) ++depth_;
        // Once true it lasts to the end of the line, because Text then no longer calls Token.
        restIsText_ = token->restIsText;
    }

    // One problem of a kind a line, the first; unknown tokens one for each code.
    void Problem(BasicProblemKind kind, int value) {
        // The list is shared by all lines, so the line's address is part of the comparison.
        const auto same = [&](const BasicProblem& p) {
            return p.kind == kind && p.address == line_.address &&
                   (kind != BasicProblemKind::UnknownToken || p.value == value);
        };
        if (std::none_of(problems_.begin(), problems_.end(), same)) {
            problems_.push_back({kind, line_.address, line_.number, value});
        }
    }

    HomelabMachine machine_;
    const BasicLineBytes& line_;
    std::vector<BasicProblem>& problems_;
    std::string out_;
    std::size_t i_ = 0;
    bool inString_ = false;
    bool restIsText_ = false;
    int depth_ = 0;  // parentheses open
    bool unpaired_ = false;
    char second_[3] = {0, '(', 0};
};

// Reads digits until the first other character, so "16384,1" gives 16384. No digit at all, or a
// value above 65535, gives nothing. The limit is tested after each digit, which keeps value far
// from overflowing. Hex letters count in upper case only.
std::optional<uint16_t> Number(std::span<const uint8_t> text, std::size_t at, int base) {
    unsigned value = 0;
    std::size_t digits = 0;
    for (; at < text.size(); ++at, ++digits) {
        const uint8_t c = text[at];
        int d = -1;
        if (IsDigit(c)) d = c - '0';
        if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;
        value = value * base + d;
        if (value > 0xFFFF) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

// One token known only to Homelab 3 outweighs any count. Otherwise the larger count wins, and a
// tie, also 0 to 0, goes to Homelab 2. guessed may be null; it becomes true only when no line gave
// evidence.
HomelabMachine DetectMachine(const BasicLayout& layout, bool* guessed) {
    Votes votes;
    for (const BasicLineBytes& line : layout.lines) VoteLine(line.text, votes);
    if (guessed) *guessed = !votes.onlyThree && votes.three == 0 && votes.two == 0;
    return votes.onlyThree || votes.three > votes.two ? HomelabMachine::Homelab3
                                                      : HomelabMachine::Homelab2;
}

BasicListing ListBasic(std::span<const uint8_t> data, std::optional<HomelabMachine> machine) {
    BasicListing listing;
    listing.layout = ReadBasicLayout(data);
    if (machine) {
        listing.machine = *machine;
    } else {
        listing.machine = DetectMachine(listing.layout, &listing.machineGuessed);
    }
    listing.problems = listing.layout.problems;
    std::vector<BasicProblem> tokens;
    for (const BasicLineBytes& line : listing.layout.lines) {
        listing.lines.push_back(
            {line.number, line.address, LineLister(listing.machine, line, tokens).Text()});
    }
    listing.problems.insert(listing.problems.end(), tokens.begin(), tokens.end());
    // The layout's problems were put in first and the sort is stable, so at equal addresses they
    // stay ahead of those found while listing.
    std::stable_sort(
        listing.problems.begin(), listing.problems.end(),
        [](const BasicProblem& a, const BasicProblem& b) { return a.address < b.address; });
    return listing;
}

// Targets come in program order, repeats included. A CALL with no number after it, or one above
// 65535, adds nothing.
std::vector<uint16_t> CallTargets(const BasicLayout& layout, HomelabMachine machine) {
    std::vector<uint16_t> targets;
    for (const BasicLineBytes& line : layout.lines) {
        const auto text = line.text;
        bool inString = false;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == kQuote) inString = !inString;
            if (inString || text[i] != kCall) continue;
            std::size_t at = i + 1;
            while (at < text.size() && text[at] == ' ') ++at;
            const bool hex =
                machine == HomelabMachine::Homelab3 && at < text.size() && text[at] == kHexPrefix;
            // On Homelab 3, AD E2 followed by the characters 4000 gives 0x4000; without the prefix
            // the same characters are decimal 4000.
            if (auto n = Number(text, hex ? at + 1 : at, hex ? 16 : 10)) targets.push_back(*n);
        }
    }
    return targets;
}

}  // namespace zantor
