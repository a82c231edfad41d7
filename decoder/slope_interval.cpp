// One selected interval the record-by-record way: the reference run takes every interval so,
// the fast sweeps the rare ones (an invalid length, a lone short before a long).

#include "decoder/bit_rules.h"
#include "decoder/slope_sweeps.h"

namespace zantor {

// Turns one selected interval into at most one bit for the parser: a long gives 0, two shorts give
// 1. The first short of a pair only sets shortPending_, which lasts into the next call, so
// intervals must come in order. A length outside the limits gives no bit and ends a block whose
// header was found.
SlopeSweeps::SlopeSweeps(BlockParser& parser, const RecognitionSettings& settings)
    : parser_(parser), minLoHi_(settings.MinLoHi), maxLoHi_(settings.MaxLoHi) {}

void SlopeSweeps::Interval(const SegmentView& list, int32_t i, bool isShort, int tolStep) {
    const int32_t len = list.Len(i);
    const int32_t startPos = list.StartPos(i);
    const TPrgInfo& p = parser_.Current();
    parser_.MarkInterval(startPos);
    enum { Long, Short, Invalid } cls;
    // Tested before isShort, so a length under the limit is invalid even when passed as short.
    if (len < minLoHi_) {
        cls = Invalid;
        if (p.HeaderFound) {
            parser_.EmitBlock(TapeEventKind::IntervalTooShort, len, startPos);
            parser_.EndBlock(BlockOutcome::IntervalTooShort);
        }
        parser_.ResetCurPrg();
    } else if (isShort) {
        cls = Short;
        parser_.CountShort();
    } else if (len < maxLoHi_ || EndOfTapeZero(p)) {
        // A length equal to maxLoHi_ is already too long, unless EndOfTapeZero holds.
        cls = Long;
        parser_.CountLong();
    } else {
        cls = Invalid;
        if (p.HeaderFound) {
            parser_.EmitBlock(TapeEventKind::IntervalTooLong, len, startPos);
            parser_.EndBlock(BlockOutcome::IntervalTooLong);
        }
        parser_.ResetCurPrg();
    }

    if (cls == Short && !shortPending_) {
        shortPending_ = true;
        return;
    }
    // shortPending_ is kept, so a waiting short can still pair with one after the invalid
    // interval.
    if (cls == Invalid) return;
    if (cls == Long && shortPending_ && p.HeaderFound && !p.Duplicate && tolStep < 5) {
        const int32_t nonDouble = parser_.CountNonDouble();
        if (nonDouble <= 10) parser_.EmitOwn(NonDoubleEvent(list, i));
        if (nonDouble == 10) parser_.EmitBlock(TapeEventKind::NonDoubleStopped);
    }
    // A long drops a waiting short: short, long, short, short gives 0, then 1.
    shortPending_ = false;
    parser_.HandleBit(cls == Short ? 1 : 0, startPos);
}

TapeEvent SlopeSweeps::NonDoubleEvent(const SegmentView& list, int32_t i) const {
    // Near either end of the list the missing neighbours are left out.
    TapeEvent e;
    e.kind = TapeEventKind::NonDoubleInterval;
    e.pos = list.StartPos(i);
    e.value = list.Len(i);
    const int32_t count = list.Count();
    size_t k = 0;
    for (int32_t n = i - 5; n < i; ++n) {
        if (n >= 0) e.around[k++] = list.Len(n);
    }
    // Also the index of the interval's own length in around: with i = 2 of 4 intervals, before is
    // 2 and after 1.
    e.before = static_cast<int8_t>(k);
    e.around[k++] = list.Len(i);
    for (int32_t n = i + 1; n <= i + 4 && n < count; ++n) e.around[k++] = list.Len(n);
    e.after = static_cast<int8_t>(k - e.before - 1);
    return e;
}

}  // namespace zantor
