/*
 * Builds conversion results in memory, turns them into text with JsonReportText and parses that
 * text back with nlohmann/json, so the checks see what a reader of the report would see. MixedTape
 * supplies a result with saved, failed and chained blocks, which the tests adjust before writing
 * it. Between them they pin the field names and values, the description of each program's content,
 * the field types for every outcome, and the handling of texts that are not valid UTF-8.
 */
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/basic_program.h"
#include "support/result_builder.h"
#include "tape/basic_check.h"

namespace zantor::test {
namespace {

using nlohmann::json;

TEST(json_report_test, the_mixed_tape_reads_back_with_every_field) {
    ConversionResult result = MixedTape();
    // Set by hand to show that the report takes its settings and options from the result it is
    // given.
    result.settings.MaxLoHi = 77;
    result.options.NoiseTolerant = false;
    const std::string text = JsonReportText(result);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const json r = json::parse(text);

    EXPECT_EQ(r["format"], "zantor-report");
    EXPECT_EQ(r["version"], 1);
    // Comparing a whole object also catches a field added or dropped. file_bytes is null because
    // the name is valid UTF-8 and "file" already holds it exactly.
    EXPECT_EQ(r["recording"], json::parse(R"({"file": "tapes/side1.wav", "file_bytes": null,
        "sample_rate": 44100,
        "samples": 26460000, "source_format": null, "conversion": null, "truncated": false})"));
    EXPECT_EQ(r["settings"], json::parse(R"({"MostPossibleLoHiLen": 25, "NoiseMaxLen": 5,
        "NoiseMaxDiff": 4, "MinLoHi": 7, "MaxLoHi": 77, "MaxPrgSize": 49152})"));
    EXPECT_EQ(r["options"]["noise_tolerant"], false);
    EXPECT_EQ(r["log"], "tapes/side1log");
    EXPECT_EQ(r["programs_saved"], 2);
    EXPECT_EQ(r["blocks_failed"], 1);

    ASSERT_EQ(r["places"].size(), 5u);
    const json& bombazo = r["places"][0];
    EXPECT_EQ(bombazo["position"], 175910);
    EXPECT_EQ(bombazo["end"], result.places[0].end);
    // Time is the position divided by the sample rate, here 175910 / 44100, about 3.98889 seconds.
    EXPECT_DOUBLE_EQ(bombazo["time"].get<double>(), 175910.0 / 44100);
    EXPECT_EQ(bombazo["name"], "BOMBAZO");
    // The raw name bytes as hex, two digits each: B is 42, O is 4F.
    EXPECT_EQ(bombazo["name_bytes"], "424F4D42415A4F");
    EXPECT_EQ(bombazo["start"], 0x4016);
    EXPECT_EQ(bombazo["length"], 2687);
    EXPECT_EQ(bombazo["outcome"], "saved");
    EXPECT_EQ(bombazo["reads"], 22);
    EXPECT_EQ(bombazo["good_reads"], 22);
    EXPECT_EQ(bombazo["saved_by"], json::parse(R"({"kind": "sweep", "sweep_mode": 0,
        "tolerance_step": 0, "polarity": 0})"));
    EXPECT_EQ(bombazo["checksum_read"], result.places[0].best.checksumComputed);
    EXPECT_EQ(bombazo["checksum_computed"], result.places[0].best.checksumComputed);
    EXPECT_EQ(bombazo["end_byte"], 0);
    EXPECT_EQ(bombazo["program"], 0);

    const json& tetris = r["places"][1];
    EXPECT_EQ(tetris["outcome"], "checksum_error");
    // No read saved this block, so saved_by is null, while best_read_by still names the decoder of
    // the best read.
    EXPECT_EQ(tetris["saved_by"], nullptr);
    EXPECT_EQ(tetris["best_read_by"]["kind"], "sweep");
    // The read checksum is one above the computed one, modulo 256 because it is a single byte: 255
    // would be followed by 0.
    EXPECT_EQ(tetris["checksum_read"].get<int>(),
              (tetris["checksum_computed"].get<int>() + 1) % 256);
    EXPECT_EQ(tetris["end_byte"], nullptr);
    EXPECT_EQ(tetris["program"], nullptr);

    // A name that ran too long: nothing after it was read.
    const json& longName = r["places"][2];
    EXPECT_EQ(longName["outcome"], "name_too_long");
    EXPECT_EQ(longName["name"], nullptr);
    std::string nameBytes;
    // 4E is the letter N. The 65 bytes that were read are still reported, although name itself is
    // null.
    for (int i = 0; i < 65; ++i) nameBytes += "4E";
    EXPECT_EQ(longName["name_bytes"], nameBytes);
    for (const char* field :
         {"start", "length", "checksum_read", "checksum_computed", "end_byte"}) {
        EXPECT_EQ(longName[field], nullptr) << field;
    }

    // An empty name that was read is "", unlike the null of a name that was not read to its end.
    EXPECT_EQ(r["places"][4]["name"], "");
    EXPECT_EQ(r["places"][4]["saved_by"], json::parse(R"({"kind": "noise_tolerant"})"));

    ASSERT_EQ(r["programs"].size(), 2u);
    // A copy that can be changed: time needs a floating-point comparison and content has its own
    // check, so both are erased before the remaining fields are compared as one object.
    json bombazoProgram = r["programs"][0];
    EXPECT_DOUBLE_EQ(bombazoProgram["time"].get<double>(), 175910.0 / 44100);
    bombazoProgram.erase("time");
    EXPECT_EQ(bombazoProgram["content"]["kind"], "basic");  // its bytes are no program's
    bombazoProgram.erase("content");
    EXPECT_EQ(bombazoProgram, json::parse(R"({"file": "tapes/00.03.988_BOMBAZO.Htp",
        "file_bytes": null, "name": "BOMBAZO", "position": 175910, "places": [0], "complete": true,
        "first_missing": false, "missing_after": null, "repaired": false, "renamed": false})"));
    const json& chain = r["programs"][1];
    // These are indexes into the places array, so the order and number of places in the report
    // must match what the programs refer to.
    EXPECT_EQ(chain["places"], json::parse("[3, 4]"));
    EXPECT_EQ(chain["complete"], false);
    EXPECT_EQ(chain["missing_after"], 2300000);
    EXPECT_EQ(chain["first_missing"], false);
    EXPECT_EQ(chain["renamed"], true);
}

// Each program tells what it holds; a BASIC block whose line end was lost (its checksum
// right) lists its problem.
TEST(json_report_test, programs_tell_their_content) {
    ConversionResult result = MixedTape();
    SetPlaceData(result.places[0], TwoLineProgram());
    std::vector<uint8_t> broken = TwoLineProgram();
    broken[kBasicTextStart - kBasicBlockStart + 7] = ' ';  // the end of line 10
    SetPlaceData(result.places[3], broken);
    // The second program is made of places 3 and 4, so both get data.
    SetPlaceData(result.places[4], {0xC3, 0x00, 0x41});
    const json r = json::parse(JsonReportText(result));
    EXPECT_EQ(r["version"], 1);
    EXPECT_EQ(r["programs"][0]["content"], json::parse(R"({"kind": "basic", "machine": 2,
        "machine_guessed": true, "basic_lines": 2, "autostart": null, "entry": null,
        "problems": []})"));
    const json& chain = r["programs"][1]["content"];
    EXPECT_EQ(chain["kind"], "basic");
    EXPECT_EQ(chain["basic_lines"], 1);
    EXPECT_EQ(chain["entry"], nullptr);
    EXPECT_EQ(chain["problems"], json::parse(R"([{"kind": "stray_byte", "address": 16544,
        "line": 10, "value": 0, "text": "sor 10: 00 bájt a sorban: elveszett sorvége?"}])"));
}

TEST(json_report_test, fields_have_stable_types_whatever_was_read) {
    // Every outcome, so that each combination of read fields is written.
    ConversionResult result = MixedTape();
    result.places.clear();
    // The programs refer to places by index, so they go together with the places.
    result.programs.clear();
    // Relies on NameTooLong being the last outcome and on the values running without gaps from 0.
    // An outcome added after it would not be covered unless the bound moves too.
    for (int o = 0; o <= static_cast<int>(BlockOutcome::NameTooLong); ++o) {
        result.places.push_back(MakePlace(1000 * o, "P", static_cast<BlockOutcome>(o)));
    }
    const json r = json::parse(JsonReportText(result));
    for (const json& place : r["places"]) {
        SCOPED_TRACE(place.dump());
        for (const char* field : {"position", "end", "reads", "good_reads"}) {
            EXPECT_TRUE(place[field].is_number_integer()) << field;
        }
        EXPECT_TRUE(place["time"].is_number());
        EXPECT_TRUE(place["outcome"].is_string());
        EXPECT_TRUE(place["name_bytes"].is_string());
        EXPECT_TRUE(place["best_read_by"].is_object());
        EXPECT_TRUE(place["weak_bytes"].is_array());
        // A value that was not read may be null but never changes to another type, such as a
        // string.
        for (const char* field :
             {"start", "length", "checksum_read", "checksum_computed", "end_byte", "program"}) {
            EXPECT_TRUE(place[field].is_number_integer() || place[field].is_null()) << field;
        }
        EXPECT_TRUE(place["name"].is_string() || place["name"].is_null());
        EXPECT_TRUE(place["saved_by"].is_object() || place["saved_by"].is_null());
    }
}

TEST(json_report_test, odd_texts_still_give_valid_json) {
    ConversionResult result;
    result.recording.file = "felv\xE9tel \"1\".wav";  // a Latin-1 file name is not UTF-8
    result.recording.sampleRate = 0;                  // no rate: no times
    result.places.push_back(MakePlace(5, "A\tB\x01", BlockOutcome::Saved));
    result.programs.emplace_back();
    result.programs[0].file = "k\xF6nyvt\xE1r/x.Htp";  // its folder's name is not UTF-8 either
    // Parsing is a check in itself: json::parse throws on malformed UTF-8 and on unescaped control
    // characters inside a string.
    const json r = json::parse(JsonReportText(result));
    // The byte E9 becomes EF BF BD, the UTF-8 form of the replacement character U+FFFD. That loses
    // the original byte, so file_bytes gives the whole name in hex.
    EXPECT_EQ(r["recording"]["file"], "felv\xEF\xBF\xBDtel \"1\".wav");
    EXPECT_EQ(r["recording"]["file_bytes"], "66656C76E974656C202231222E776176");
    EXPECT_EQ(r["places"][0]["name"], "A\tB\x01");
    EXPECT_EQ(r["places"][0]["time"], nullptr);
    EXPECT_EQ(r["programs"][0]["file"], "k\xEF\xBF\xBDnyvt\xEF\xBF\xBDr/x.Htp");
    EXPECT_EQ(r["programs"][0]["file_bytes"], "6BF66E797674E1722F782E487470");
}

}  // namespace
}  // namespace zantor::test
