#include "decoder/conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <utility>

#include "decoder/sweep_rules.h"
#include "files/htp_writer.h"
#include "files/time_text.h"
#include "files/win1250.h"

namespace zantor {

namespace {

constexpr int ClassLong = 0;
constexpr int ClassShort = 1;
constexpr int ClassInvalid = 2;

std::string Hex4(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4X", value);
    return buf;
}

}  // namespace

Conversion::Conversion(const SampleBuffer& samples, const RecognitionSettings& settings,
                       LogSink& log, StatusSink& status, std::filesystem::path outputFolder,
                       ConversionOptions options, std::string timeSeparator)
    : Samples(samples),
      Settings(settings),
      Options(options),
      log_(log),
      status_(status),
      outputFolder_(std::move(outputFolder)),
      timeSeparator_(std::move(timeSeparator)) {}

std::string Conversion::LogTime(int32_t samples) const {
    return PosToLogTime(samples, Samples.SampleRate, timeSeparator_);
}

void Conversion::LogCount(int32_t count, const char* text) {
    log_.LogLine(std::to_string(count) + text);
}

void Conversion::ProcessTapeStepwise() {
    log_.LogLine("Feldolgozás indul.");
    log_.LogLine("Szakaszok detektálása");
    status_.ReportStatus("Szakaszok detektálása");
    StepwiseStages();
}

void Conversion::NoisePasses(const std::function<int32_t()>& pass) {
    for (NoisePass = 1;; ++NoisePass) {
        std::string text = "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. " +
                           std::to_string(NoisePass) + ". menet";
        log_.LogLine(text);
        status_.ReportStatus(text);
        int32_t removed = pass();
        LogCount(removed, " tüske eltávolítva");
        if (removed == 0 || NoisePass == 5) break;
    }
}

void Conversion::StepwiseStages() {
    BuildSegments(true);
    AllocateSegments();
    BuildSegments(false);
    LogCount(SegCount, " szakasz regisztrálva");

    log_.LogLine("Monoton növekvő szakaszok egyesítése");
    status_.ReportStatus("Monoton növekvő szakaszok egyesítése");
    MergeMonotoneRuns();
    status_.PumpMessages();
    LogCount(SegCount, " darab szakasz");

    status_.ReportStatus("Vízszintes jel szakaszok szétosztása");
    log_.LogLine("Vízszintes jel szakaszok szétosztása");
    SpreadFlatSegments();

    log_.LogLine("Vízszintes jel szakaszok megszüntetése");
    status_.ReportStatus("Vízszintes jel szakaszok megszüntetése");
    DropFlatSegments();
    LogCount(SegCount, " darab szakasz");

    log_.LogLine("Azonosan irányba növekvő szomszédos szakaszok egyesítése");
    status_.ReportStatus("Azonosan irányba növekvő szomszédos szakaszok egyesítése");
    MergeSameDirection();
    LogCount(SegCount, " darab szakasz");

    MeasureSegments();

    NoisePasses([this] { return RemoveNoiseSpikes(); });

    DetectPrograms();
    status_.ReportStatus("Kész!");

    SegBuf = {};
    SegTmp = {};
}

// ---------------------------------------------------------------------------
// Segmentation

void Conversion::BuildSegments(bool CountOnly) {
    SegCount = 0;
    const int64_t n = Samples.SampleCount;
    // An empty recording has no first sample to start from: it yields no record.
    if (n == 0) return;
    const uint8_t* s = Samples.data();
    Segment* out = CountOnly ? nullptr : SegBuf.data();
    int64_t count = 0;
    auto store = [&] {
        if (out) out[count] = WorkSeg;
        ++count;
    };

    WorkSeg.StartPos = 0;
    WorkSeg.EndPos = 0;
    WorkSeg.StartLevel = s[0];
    WorkSeg.EndLevel = s[0];
    WorkSeg.Direction = 0;
    store();
    for (int64_t i = 1; i < n; ++i) {
        int8_t dir = s[i] > s[i - 1] ? 1 : (s[i] < s[i - 1] ? -1 : 0);
        if (dir == WorkSeg.Direction) {
            WorkSeg.EndPos = static_cast<int32_t>(i);
            WorkSeg.EndLevel = s[i];
        } else {
            store();
            WorkSeg.Direction = dir;
            WorkSeg.StartPos = WorkSeg.EndPos = static_cast<int32_t>(i);
            WorkSeg.StartLevel = WorkSeg.EndLevel = s[i];
        }
    }
    store();
    // N samples give at most N + 1 records; only a recording of 2^31 - 1 samples could
    // pass the 32-bit count, and its arrays could never be had anyway.
    if (count > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    SegCount = static_cast<int32_t>(count);
}

void Conversion::AllocateSegments() {
    SegBuf = std::vector<Segment>(static_cast<size_t>(SegCount));
    SegTmp = std::vector<Segment>(static_cast<size_t>(SegCount));
}

// ---------------------------------------------------------------------------
// Clean-up

void Conversion::MergeMonotoneRuns() {
    const int32_t n = SegCount;
    int32_t i = 0;
    int32_t o = 0;
    // The last three records are never examined as a start, and are not copied: intended.
    while (i < n - 3) {
        const Segment& a = SegBuf[i];
        if (a.Direction != 0 && SegBuf[i + 1].Direction == 0 &&
            SegBuf[i + 2].Direction == a.Direction) {
            WorkSeg.Direction = a.Direction;
            WorkSeg.StartPos = a.StartPos;
            WorkSeg.StartLevel = a.StartLevel;
            WorkSeg.EndPos = SegBuf[i + 2].EndPos;
            WorkSeg.EndLevel = SegBuf[i + 2].EndLevel;
            i += 2;
        } else {
            WorkSeg = a;
        }
        SegTmp[o++] = WorkSeg;
        ++i;
    }
    SegCount = o;
}

void Conversion::SpreadFlatSegments() {
    const int32_t n = SegCount;
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (SegTmp[i].Direction != 0) continue;
        int64_t m = (static_cast<int64_t>(SegTmp[i].StartPos) + SegTmp[i].EndPos) / 2;
        SegTmp[i - 1].EndPos = static_cast<int32_t>(m);
        SegTmp[i + 1].StartPos = static_cast<int32_t>(m + 1);
    }
}

void Conversion::DropFlatSegments() {
    const int32_t n = SegCount;
    int32_t o = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (SegTmp[i].Direction != 0) SegBuf[o++] = SegTmp[i];
    }
    SegCount = o;
}

void Conversion::MergeSameDirection() {
    const int32_t n = SegCount;
    if (n <= 0) {
        SegCount = 0;
        return;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (SegBuf[i].Direction == SegBuf[k].Direction) {
            SegBuf[k].EndPos = SegBuf[i].EndPos;
            SegBuf[k].EndLevel = SegBuf[i].EndLevel;
        } else {
            SegBuf[++k] = SegBuf[i];
        }
    }
    SegCount = k + 1;
}

void Conversion::MeasureSegments() {
    for (int32_t i = 0; i < SegCount; ++i) {
        Segment& s = SegBuf[i];
        s.Len = s.EndPos - s.StartPos;
        s.LevelDiff = static_cast<int32_t>(s.EndLevel) - static_cast<int32_t>(s.StartLevel);
    }
}

int32_t Conversion::RemoveNoiseSpikes() {
    SpikesRemoved = 0;
    const int32_t n = SegCount;
    if (n <= 0) {
        SegCount = 0;
        return 0;
    }
    auto measure = [](Segment& s) {
        s.Len = s.EndPos - s.StartPos;
        s.LevelDiff = static_cast<int32_t>(s.EndLevel) - static_cast<int32_t>(s.StartLevel);
    };
    int32_t o = 0;
    WorkSeg = SegBuf[0];
    int32_t i = 1;
    // The run in hand at the end and the records from i on are dropped: intended.
    while (i < n - 3) {
        const Segment& r = SegBuf[i];
        if (r.Len < Settings.NoiseMaxLen && std::abs(r.LevelDiff) < Settings.NoiseMaxDiff) {
            const Segment& next = SegBuf[i + 1];
            WorkSeg.EndPos = next.EndPos;
            if (WorkSeg.Direction == -1) {
                WorkSeg.EndLevel = std::min(WorkSeg.EndLevel, next.EndLevel);
            } else {
                WorkSeg.EndLevel = std::max(WorkSeg.EndLevel, next.EndLevel);
            }
            measure(WorkSeg);
            ++SpikesRemoved;
            i += 2;
        } else {
            measure(WorkSeg);
            SegTmp[o++] = WorkSeg;
            WorkSeg = r;
            ++i;
        }
    }
    SegCount = o;
    std::copy(SegTmp.begin(), SegTmp.begin() + o, SegBuf.begin());
    return SpikesRemoved;
}

// ---------------------------------------------------------------------------
// Program record and found-program list

void Conversion::ResetCurPrg() {
    TPrgInfo& p = CurPrg;
    p.HeaderFound = false;
    p.SyncShift = 0;
    p.HeaderPos = 0;
    p.Duplicate = false;
    p.NameDone = false;
    p.Name = std::string();
    p.StartDone = false;
    p.LenDone = false;
    p.DataDone = false;
    p.ChecksumDone = false;
    p.ChecksumRead = 0;
    p.EndDone = false;
    p.Checksum = 0;
    p.ZeroCount = 0;
    p.OneCount = 0;
    p.NonDoubleCount = 0;
    p.BitCount = 0;
    p.CurByte = 0;
}

void Conversion::ClearFoundPrgs() { FoundPrgs = {}; }

void Conversion::AddFoundPrg() { FoundPrgs.push_back(CurPrg); }

bool Conversion::FindFoundPrg() const {
    for (const TPrgInfo& p : FoundPrgs) {
        if (std::llabs(static_cast<int64_t>(p.HeaderPos) - CurPrg.HeaderPos) < 500) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Detection

namespace {

// The cleaned list as the stepwise stages leave it in SegBuf.
class SegBufView final : public SegmentView {
  public:
    SegBufView(const std::vector<Segment>& segs, int32_t count) : segs_(segs), count_(count) {}
    int32_t Count() const override { return count_; }
    int32_t Len(int32_t i) const override { return segs_[i].Len; }
    int32_t StartPos(int32_t i) const override { return segs_[i].StartPos; }

  private:
    const std::vector<Segment>& segs_;
    int32_t count_;
};

}  // namespace

void Conversion::DetectionStart() {
    shortPending_ = false;
    log_.LogLine("Programok detektálása indul");
    ClearFoundPrgs();
    ResetCurPrg();
}

void Conversion::DetectPrograms() {
    DetectionStart();
    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            int32_t shortLimit = ShortLimitOf(Settings.MostPossibleLoHiLen, tolStep);
            for (int polarity = 0; polarity <= 1; ++polarity) {
                Sweep(sweepMode, tolStep, shortLimit, polarity);
            }
        }
    }
    if (Options.NoiseTolerant) NoiseTolerantPass();
}

void Conversion::SweepStatus(int sweepMode, int tolStep, int polarity) {
    status_.ReportStatus("Programok kivonatolása " + std::to_string(polarity) + "/" +
                         std::to_string(tolStep) + "/" + std::to_string(sweepMode));
}

void Conversion::Sweep(int sweepMode, int tolStep, int32_t shortLimit, int polarity) {
    SweepStatus(sweepMode, tolStep, polarity);
    ResetCurPrg();
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
    const SegBufView list(SegBuf, SegCount);
    for (int32_t i = 0; i < SegCount; ++i) {
        const Segment& seg = SegBuf[i];
        if (polarity == 0 && seg.Direction == 1) continue;
        if (polarity == 1 && seg.Direction == -1) continue;
        const bool isShort =
            (sweepMode == 0 && seg.Len < shortLimit) ||
            (sweepMode == 1 && i >= 1 &&
             Wrap32(static_cast<int64_t>(seg.Len) + SegBuf[i - 1].Len) < doubleLimit);
        Interval(list, i, isShort, tolStep);
    }
}

void Conversion::Interval(const SegmentView& list, int32_t i, bool isShort, int tolStep) {
    const int32_t len = list.Len(i);
    const int32_t startPos = list.StartPos(i);
    TPrgInfo& p = CurPrg;
    int cls;
    if (len < Settings.MinLoHi) {
        cls = ClassInvalid;
        if (p.HeaderFound && !p.Duplicate) {
            log_.LogLine("Túl rövid időköz: " + LogTime(len) + " @" + LogTime(startPos));
        }
        ResetCurPrg();
    } else if (isShort) {
        cls = ClassShort;
        if (++p.OneCount > 16) p.ZeroCount = 0;
    } else if (len < Settings.MaxLoHi ||
               // The end byte is the last thing on a tape: its final interval has no
               // pulse to end it. Let it complete a block whose checksum matched.
               (p.HeaderFound && p.ChecksumDone && !p.EndDone && p.BitCount == 7)) {
        cls = ClassLong;
        ++p.ZeroCount;
        p.OneCount = 0;
    } else {
        cls = ClassInvalid;
        if (p.HeaderFound && !p.Duplicate) {
            log_.LogLine("Túl hosszú időköz: " + LogTime(len) + " @" + LogTime(startPos));
        }
        ResetCurPrg();
    }

    if (cls == ClassShort && !shortPending_) {
        shortPending_ = true;
        return;
    }
    if (cls == ClassInvalid) return;
    if (cls == ClassLong && shortPending_ && p.HeaderFound && !p.Duplicate && tolStep < 5) {
        ++p.NonDoubleCount;
        if (p.NonDoubleCount <= 10) log_.LogLine(NonDoubleLine(list, i));
        if (p.NonDoubleCount == 10) {
            log_.LogLine("Nem dupla időközök számlálása megállítva. Túl sok van belőle");
        }
    }
    shortPending_ = false;
    HandleBit(cls, startPos);
}

void Conversion::HandleBit(int bit, int32_t pos) {
    TPrgInfo& p = CurPrg;
    if (!p.HeaderFound) {
        p.SyncShift = static_cast<uint8_t>(p.SyncShift * 2 + bit);
        if (p.ZeroCount > 64 && p.SyncShift == 0xA5) {
            p.HeaderPos = pos;
            log_.LogLine("");
            log_.LogLine("Fejlécet (A5) találtam: " + LogTime(p.HeaderPos));
            if (!dry_ && FindFoundPrg()) p.Duplicate = true;
            p.HeaderFound = true;
            p.BitCount = 0;
            DataIndex = 0;
        }
        return;
    }
    p.CurByte = static_cast<uint8_t>(p.CurByte * 2 + bit);
    if (++p.BitCount == 8) {
        p.BitCount = 0;
        ParseBlockByte(p.CurByte);
    }
}

std::string Conversion::NonDoubleLine(const SegmentView& list, int32_t i) const {
    const int32_t count = list.Count();
    std::string line = "Nem dupla rövid időköz! Az első rövid után rögtön hosszú jön ";
    for (int32_t k = i - 5; k < i; ++k) {
        if (k >= 0) line += std::to_string(list.Len(k)) + ",";
    }
    line += "[" + std::to_string(list.Len(i)) + "],";
    // Near the end of the list the missing neighbours are left out with their commas.
    for (int32_t k = i + 1; k <= i + 3 && k < count; ++k) {
        line += std::to_string(list.Len(k)) + ",";
    }
    if (i + 4 < count) line += std::to_string(list.Len(i + 4));
    line += " --> Idő  @" + LogTime(list.StartPos(i));
    return line;
}

// ---------------------------------------------------------------------------
// Block parser

void Conversion::ParseBlockByte(uint8_t b) {
    TPrgInfo& p = CurPrg;
    if (!p.DataDone) p.Data[static_cast<size_t>(DataIndex++)] = b;

    if (!p.NameDone) {
        if (b == 0) {
            if (!p.Duplicate) log_.LogLine("Programnév: " + Win1250ToUtf8(ConvertPrgName(p.Name)));
            p.NameDone = true;
            DataIndex = 0;
        } else {
            p.Name.push_back(static_cast<char>(b));
            if (p.Name.size() > 64) {
                if (!p.Duplicate) log_.LogLine("Abort. Programnév túl hosszú! (>64)");
                ResetCurPrg();
            }
        }
    } else if (!p.StartDone) {
        if (DataIndex == 2) {
            p.StartDone = true;
            p.StartAddr = static_cast<uint16_t>(p.Data[0] + 256 * p.Data[1]);
            if (!p.Duplicate) log_.LogLine("Start: " + Hex4(p.StartAddr));
            DataIndex = 0;
        }
    } else if (!p.LenDone) {
        if (DataIndex == 2) {
            p.LenDone = true;
            p.PrgLen = static_cast<uint16_t>(p.Data[0] + 256 * p.Data[1]);
            if (!p.Duplicate) {
                log_.LogLine("Len: " + Hex4(p.PrgLen) + " (" + std::to_string(p.PrgLen) + "dec)");
            }
            DataIndex = 0;
            p.Checksum = 0;
            if (static_cast<int32_t>(p.PrgLen) >= Settings.MaxPrgSize) {
                if (!p.Duplicate) log_.LogLine("Abort. Program túl hosszú");
                ResetCurPrg();
            }
        }
    } else if (!p.DataDone) {
        p.Checksum = static_cast<uint8_t>(p.Checksum + b);
        if (DataIndex == p.PrgLen) {
            p.DataDone = true;
        } else if (DataIndex >= static_cast<int32_t>(p.Data.size())) {
            // A length of 0 never ends the data phase; drop the block before Data overflows.
            ResetCurPrg();
        }
    } else if (!p.ChecksumDone) {
        p.ChecksumRead = b;
        p.ChecksumDone = true;
        if (p.ChecksumRead != p.Checksum) {
            log_.LogLine(kChecksumErrorLine);
            ResetCurPrg();
        } else if (!p.Duplicate) {
            log_.LogLine("Checksum rendben!");
        }
    } else if (!p.EndDone) {
        p.EndByte = b;
        p.EndDone = true;
        if (p.EndByte != 0) {
            if (!p.Duplicate) log_.LogLine("Blokk vége nem 0!");
        } else if (dry_) {
            if (spans_) spans_->back().saves = true;
        } else if (!p.Duplicate) {
            AddFoundPrg();
            log_.LogLine("HLT mentése");
            SaveHtp(p, outputFolder_, Samples.SampleRate, log_);
        }
        ResetCurPrg();
    }
}

}  // namespace zantor
