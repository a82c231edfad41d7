/*
 * Pins the text that SummaryText and SummaryLine give for a finished conversion, down to padding
 * and line ends, in Hungarian by default and in English on request. The results start from Empty()
 * or MixedTape() and are altered by hand, so nothing is decoded here. Where a test adds to a
 * result, places go in before the programs that refer to them by index. Some tests compare the
 * whole text, others look only for the lines that matter to them.
 */
#include "report/summary.h"

#include <gtest/gtest.h>

#include "support/basic_program.h"
#include "support/result_builder.h"
#include "tape/basic_check.h"

namespace zantor::test {
namespace {

// One second of recording with no places and no programs. Tests give positions in samples at this
// rate, so 44100 prints as 00:01.000 and 132300 as 00:03.000.
ConversionResult Empty() {
    ConversionResult r;
    r.recording.file = "silence.wav";
    r.recording.sampleRate = 44100;
    r.recording.samples = 44100;
    r.logFile = "silencelog";
    return r;
}

TEST(summary_test, nothing_saved_says_so_plainly) {
    EXPECT_EQ(SummaryText(Empty()),
              "silence.wav\n"
              "  Napló: silencelog\n"
              "Nincs mentett program: a felvételen nem találtam programot\n");

    // Three places but two counted failures: the nameless one with NameTooLong gets neither a row
    // nor a share in the count. The name column is as wide as the longest listed name, here
    // TETRIS, so X is padded to six characters.
    ConversionResult failed = Empty();
    failed.places.push_back(MakePlace(44100, "TETRIS", BlockOutcome::ChecksumError, 0x4016, 6634));
    failed.places.push_back(MakePlace(88200, "", BlockOutcome::NameTooLong));
    failed.places.push_back(MakePlace(132300, "X", BlockOutcome::RecordingEnded, 0x4016, 7));
    // With lengthDone false the 7 given above is not printed; a ? takes its place.
    failed.places[2].best.lengthDone = false;  // the recording ended inside the length
    EXPECT_EQ(SummaryText(failed),
              "silence.wav\n"
              "  Napló: silencelog\n"
              "  00:01.000  TETRIS  $4016   6634 bájt  checksum hiba\n"
              "  00:03.000  X       $4016      ? bájt  a felvétel véget ért a blokkban\n"
              "Nincs mentett program: 2 blokk hibás\n");
}

TEST(summary_test, saved_failed_and_multi_block_programs) {
    // Widths count characters, not bytes: (névtelen) is ten characters although its é takes two
    // bytes in UTF-8. A row without a file ends at its outcome, with no padding after it. The last
    // line counts saved programs but failed blocks: the four rows give 2 and 1, because falbonto's
    // two blocks share one file.
    EXPECT_EQ(SummaryText(MixedTape()),
              "tapes/side1.wav\n"
              "  Napló: tapes/side1log\n"
              "  00:03.988  BOMBAZO     $4016   2687 bájt  mentve               → "
              "tapes/00.03.988_BOMBAZO.Htp\n"
              "  00:22.675  TETRIS      $4016   6634 bájt  checksum hiba\n"
              "  00:45.351  falbonto    $4016    166 bájt  mentve (1/2. blokk)  → "
              "tapes/00.45.351_falbonto_2.Htp\n"
              "  00:47.619  (névtelen)  $4100   8069 bájt  mentve (2/2. blokk)  → "
              "tapes/00.45.351_falbonto_2.Htp\n"
              // Their bytes at $4016 are no BASIC program: the check says so.
              "  Program tapes/00.03.988_BOMBAZO.Htp: 1 blokk, hibás BASIC szerkezet: a BASIC "
              "szöveg kezdete ($4030) $BDB6, nem $40A0; a programvég ($4018) $150E, a szöveg "
              "vége $40A0\n"
              "  Program tapes/00.45.351_falbonto_2.Htp: 2 blokk, hiányos: a folytatás "
              "00:52.154 után hiányzik, átnevezve: a szokásos név már foglalt volt, hibás BASIC "
              "szerkezet: a BASIC szöveg kezdete ($4030) $BDB6, nem $40A0; a programvég ($4018) "
              "$150E, a szöveg vége $40A0\n"
              "2 program mentve, 1 blokk hibás\n");
}

TEST(summary_test, in_english) {
    // Column widths follow the translated words: (unnamed) has nine characters where (névtelen)
    // has ten, and "saved (block 1 of 2)" has twenty where the Hungarian has nineteen.
    EXPECT_EQ(SummaryText(MixedTape(), {.language = Language::English}),
              "tapes/side1.wav\n"
              "  Log: tapes/side1log\n"
              "  00:03.988  BOMBAZO    $4016   2687 bytes  saved                 → "
              "tapes/00.03.988_BOMBAZO.Htp\n"
              "  00:22.675  TETRIS     $4016   6634 bytes  checksum error\n"
              "  00:45.351  falbonto   $4016    166 bytes  saved (block 1 of 2)  → "
              "tapes/00.45.351_falbonto_2.Htp\n"
              "  00:47.619  (unnamed)  $4100   8069 bytes  saved (block 2 of 2)  → "
              "tapes/00.45.351_falbonto_2.Htp\n"
              "  Program tapes/00.03.988_BOMBAZO.Htp: 1 block, hibás BASIC szerkezet: a BASIC "
              "szöveg kezdete ($4030) $BDB6, nem $40A0; a programvég ($4018) $150E, a szöveg "
              "vége $40A0\n"
              "  Program tapes/00.45.351_falbonto_2.Htp: 2 blocks, incomplete: the continuation "
              "after 00:52.154 is missing, renamed: the usual name was taken, hibás BASIC "
              "szerkezet: a BASIC szöveg kezdete ($4030) $BDB6, nem $40A0; a programvég ($4018) "
              "$150E, a szöveg vége $40A0\n"
              "2 programs saved, 1 block failed\n");
    EXPECT_EQ(SummaryText(Empty(), {.language = Language::English}),
              "silence.wav\n"
              "  Log: silencelog\n"
              "No program saved: no program was found on the recording\n");
}

// Headers that are no block of the tape are listed only when asked, and never counted.
TEST(summary_test, headers_that_are_no_blocks) {
    // Of the three headers only A counts as a failed block: %T is unconfirmed and B lies inside
    // another block's data. The flags are set through back(), so each must directly follow its own
    // push_back.
    ConversionResult r = Empty();
    r.places.push_back(MakePlace(44100, "%T", BlockOutcome::IntervalTooShort, 0x0102, 3));
    r.places.back().unconfirmed = true;
    r.places.push_back(MakePlace(88200, "A", BlockOutcome::ChecksumError, 0x4016, 9));
    r.places.push_back(MakePlace(88300, "B", BlockOutcome::IntervalTooLong, 0x4016, 9));
    r.places.back().insideBlock = true;
    const std::string plain = SummaryText(r);
    EXPECT_EQ(plain.find("%T"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("  B "), std::string::npos) << plain;
    EXPECT_TRUE(plain.ends_with("Nincs mentett program: 1 blokk hibás\n")) << plain;
    EXPECT_EQ(SummaryLine(r),
              "Egy programot sem sikerült menteni: 1 helyen olvasható fejléc, de "
              "hibás blokk.");
    // allHeaders adds the two rows with the reason in brackets, yet the closing count stays at 1.
    const std::string all = SummaryText(r, {.allHeaders = true});
    EXPECT_NE(all.find("  00:01.000  %T  $0102      3 bájt  túl rövid időköz [nem igazolt "
                       "fejléc]\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("túl hosszú időköz [fejléc egy blokk adatai közt]\n"), std::string::npos)
        << all;
    EXPECT_TRUE(all.ends_with("Nincs mentett program: 1 blokk hibás\n")) << all;
}

TEST(summary_test, a_single_block_program_gets_a_line_only_when_it_has_more_to_say) {
    ConversionResult r = Empty();
    r.places.push_back(MakePlace(0, "A", BlockOutcome::Saved));
    // The data has to be well-formed BASIC, or the structure check would add a Program line and
    // the first expectation would fail.
    SetPlaceData(r.places[0], TwoLineProgram());
    AddProgram(r, {0}, "00.00.000_A.Htp");
    EXPECT_EQ(SummaryText(r).find("  Program "), std::string::npos);
    r.programs[0].repaired = true;
    EXPECT_NE(SummaryText(r).find("  Program 00.00.000_A.Htp: 1 blokk, javítva: egyes bájtok "
                                  "több olvasás szavazatából\n"),
              std::string::npos)
        << SummaryText(r);
    // A line end lost, the checksum right.
    r.programs[0].repaired = false;
    r.places[0].best.data[kBasicTextStart - kBasicBlockStart + 7] = ' ';
    EXPECT_NE(SummaryText(r).find("  Program 00.00.000_A.Htp: 1 blokk, hibás BASIC szerkezet: "
                                  "sor 10: 00 bájt a sorban: elveszett sorvége?\n"),
              std::string::npos)
        << SummaryText(r);
}

TEST(summary_test, loading_notes_and_names_off_the_tape) {
    ConversionResult r = Empty();
    r.recording.sourceFormat = "FLAC, 16 bit, 48000 Hz, 2 channels";
    r.recording.conversion = "left channel, gain 3.2";
    r.recording.sourceFormatHu = "FLAC, 16 bites, 48000 Hz, 2 csatorna";
    r.recording.conversionHu = "bal csatorna, erősítés 3,2";
    r.recording.truncated = true;
    // A name off the tape must not move the terminal's cursor or clear its screen.
    r.places.push_back(MakePlace(0, "\x1B[2J\r", BlockOutcome::Saved));
    // The 155 bytes in the row below are 138 from $4016 up to $40A0, 8 and 6 for the two lines,
    // and 3 closing bytes.
    SetPlaceData(r.places[0], TwoLineProgram());
    AddProgram(r, {0}, "00.00.000_x.Htp");
    // The escape and the carriage return each print as ?, while [2J stays as ordinary characters.
    // The Hungarian text takes the Hu fields, the English one the plain fields.
    EXPECT_EQ(SummaryText(r),
              "silence.wav\n"
              "  Betöltéskor átalakítva: FLAC, 16 bites, 48000 Hz, 2 csatorna; bal csatorna, "
              "erősítés 3,2\n"
              "  A felvétel csonka: az adatai rövidebbek, mint a fejléce szerint; a meglévő részt "
              "alakítottam át\n"
              "  Napló: silencelog\n"
              "  00:00.000  ?[2J?  $4016    155 bájt  mentve  → 00.00.000_x.Htp\n"
              "1 program mentve, 0 blokk hibás\n");
    EXPECT_NE(SummaryText(r, {.language = Language::English})
                  .find("  Converted on loading: FLAC, 16 bit, 48000 Hz, 2 channels; left channel, "
                        "gain 3.2\n"),
              std::string::npos);
}

}  // namespace
}  // namespace zantor::test
