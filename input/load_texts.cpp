/*
 * Composes the texts a user sees when a recording is refused, cut short or converted, and turns
 * finished messages from one language into the other. Refusals and conversion notes are built as
 * whole sentences around numbers; LoadMessageIn later finds the fixed fragments between the
 * numbers and swaps them, leaving the numbers alone. The composing functions and the phrase tables
 * therefore share their wording byte for byte: a fragment changed in one place but not the other
 * stays untranslated. Nothing is kept between calls; results go to the message sink, the caller's
 * info and notes, or the returned string.
 */
#include "input/load_texts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "input/sound_input_detail.h"

namespace zantor::loading {

namespace {

// Serves both as the tail of each refusal and as a search key in kPhrases, so an edit here reaches
// both. The English beside that key is a text of its own and has to be changed by hand.
const char kAccepted[] =
    "Betölthető: WAV (8-32 bites egész vagy lebegőpontos, WAVE_FORMAT_EXTENSIBLE is), W64, "
    "RF64, AIFF, FLAC, Ogg és MP3 hangfájl, 8000-768000 Hz mintavétellel, mono vagy többcsatornás.";

// Formats with a fixed number of decimals, then swaps the point for the one asked for: 1.5 with 2
// decimals and a comma gives "1,50". Text beyond 63 characters is cut off by snprintf.
std::string Number(double v, int decimals, char point) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (point != '.') std::replace(s.begin(), s.end(), '.', point);
    return s;
}

// A negative channel stands for the average of all. Apart from 0, any index gets the second name.
// NoteConversion asks for a name only when there are several channels, so mono never shows one.
const char* ChannelNameHu(int channel, int channels) {
    if (channel < 0) return "a csatornák átlaga";
    if (channels == 2) return channel == 0 ? "bal" : "jobb";
    return channel == 0 ? "első" : "második";
}

const char* ChannelNameEn(int channel, int channels) {
    if (channel < 0) return "mix of all channels";
    if (channels == 2) return channel == 0 ? "left channel" : "right channel";
    return channel == 0 ? "first channel" : "second channel";
}

}  // namespace

// The opening words, with their line break, are one key in kPhrases. The reason is translated only
// as far as its own wording is listed there too.
void Refuse(MessageSink& messages, const std::string& reason) {
    messages.ShowMessage("A fájl nem tölthető be.\nOk: " + reason + "\n" + kAccepted);
}

// The hours are fixed text and do not follow kMaxSamples: a new limit needs them changed here and
// in the matching kPhrases entry.
std::string TooLongReason(uint64_t samples) {
    return "A felvétel túl hosszú: 44100 Hz-en " + std::to_string(samples) +
           " minta lenne, legfeljebb " + std::to_string(kMaxSamples) +
           " (kb. 13,5 óra) tölthető be.";
}

// Compares the whole text, so it has to be given the bare Hungarian reason: one already wrapped by
// Refuse or translated by LoadMessageIn does not match.
bool IsStructuralWavRefusal(const std::string& text) {
    return text == "A fájlban nem található 'fmt' chunk!" || text == "A 'fmt' chunk túl rövid!" ||
           text == "WAV fájl korrupt" || text == "A fájlban nem található 'data' chunk!";
}

// Compares nothing: the caller has already found the recording short, and calling this marks it
// so. With 1000 declared, 600 held and the unit "bytes", the English warning reads "its header
// declares 1000 bytes, the file holds 600". The warnings in info are overwritten, while the log
// line is appended.
void CutShortTexts(uint64_t declared, uint64_t held, const char* unit, const char* unitHu,
                   SoundInputInfo& info, SourceNotes& notes) {
    info.truncated = true;
    notes.truncated = true;
    info.warning = std::string("warning: the recording is cut short (its header declares ") +
                   std::to_string(declared) + " " + unit + ", the file holds " +
                   std::to_string(held) + "); read as far as it goes";
    info.warningText = std::string("A fájl csonka: a fejléce ") + std::to_string(declared) + " " +
                       unitHu + " hangadatot jelez, de csak " + std::to_string(held) +
                       " van benne. A meglévő rész betöltve.";
    notes.logLines.push_back(std::string("Figyelem: a fájl csonka, a fejléce ") +
                             std::to_string(declared) + " " + unitHu +
                             " hangadatot jelez, de csak " + std::to_string(held) +
                             " van benne; a meglévő rész feldolgozva.");
}

// Written in English, unlike the refusals; LoadMessageIn makes it Hungarian through
// kSilentReasons. For 1000 and 600 that gives "az adatblokk csonka (a fejléce szerint 1000 bájt, a
// fájlban 600)".
std::string CutShortFailure(uint64_t declared, uint64_t held) {
    return "the data chunk is cut short (it declares " + std::to_string(declared) +
           " bytes, the file holds " + std::to_string(held) + ")";
}

std::string TooLargeFailure(uint64_t declared) {
    return "the data chunk holds " + std::to_string(declared) +
           " bytes, 2 GiB or more, which the reader does not take";
}

// The tail is the system's own text for ENOMEM, which LoadMessageIn has no phrase for; only the
// words before it are translated.
std::string OutOfMemoryMessage() {
    return "Hiba (exception) fájlolvasás közben: " + std::string(std::strerror(ENOMEM));
}

// Builds the same facts three times: a short English form, a short Hungarian form and the
// Hungarian log lines. The log lines are appended, so a second call on the same notes would repeat
// them.
void NoteConversion(const ConversionFacts& facts, SourceNotes& notes) {
    const uint32_t rate = facts.rate;
    const int channels = facts.channels;
    notes.channels = channels;
    notes.channelUsed = facts.channelUsed;
    notes.channelAuto = facts.channelAuto;
    // Without an automatic choice among several channels the scores in notes stay as they were.
    if (notes.channelAuto && channels > 1) {
        notes.channelScores[0] = facts.scores[0];
        notes.channelScores[1] = facts.scores[1];
    }
    notes.format = facts.container + ", " + facts.encodingEn + ", " + std::to_string(rate) +
                   " Hz, " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
    // Parts that say nothing are left out. Stereo at 48000 Hz with the left channel chosen by auto
    // and a gain of 1.5 gives "left channel (auto), 48000 -> 44100 Hz, gain 1.50"; mono at kRate
    // gives just "gain 1.50".
    std::string conversion;
    if (channels > 1) {
        conversion = ChannelNameEn(facts.channelUsed, channels);
        if (facts.channelAuto) conversion += " (auto)";
        conversion += ", ";
    }
    if (rate != kRate) conversion += std::to_string(rate) + " -> 44100 Hz, ";
    conversion += "gain " + Number(facts.gain, 2, '.');
    notes.conversion = conversion;
    notes.formatHu = facts.container + ", " + facts.encodingHu + ", " + std::to_string(rate) +
                     " Hz, " + std::to_string(channels) + " csatorna";
    std::string conversionHu;
    if (channels > 1) {
        conversionHu = ChannelNameHu(facts.channelUsed, channels);
        // The name of the average is already complete; only a single channel's name needs the noun
        // after it.
        if (facts.channelUsed >= 0) conversionHu += " csatorna";
        if (facts.channelAuto) conversionHu += " (automatikus)";
        conversionHu += ", ";
    }
    if (rate != kRate) conversionHu += std::to_string(rate) + " -> 44100 Hz, ";
    conversionHu += "erősítés " + Number(facts.gain, 2, ',');
    notes.conversionHu = conversionHu;

    notes.logLines.push_back("Átalakított bemenet: " + facts.container + ", " + facts.encodingHu +
                             ", " + std::to_string(rate) + " Hz, " + std::to_string(channels) +
                             " csatorna");
    if (channels > 1) {
        std::string line =
            std::string("Használt csatorna: ") + ChannelNameHu(facts.channelUsed, channels);
        if (facts.channelAuto) {
            line += std::string(" (automatikus választás; jel/zaj arány: ") +
                    ChannelNameHu(0, channels) + " " + Number(facts.scores[0], 1, ',') + ", " +
                    ChannelNameHu(1, channels) + " " + Number(facts.scores[1], 1, ',') + ")";
        } else {
            line += " (megadva)";
        }
        notes.logLines.push_back(line);
    }
    // The gain is a plain factor, shown in decibels as well: 2 gives "2,00 (6,0 dB)". A gain of
    // 0.004 shows as "0,00", and only its "-48,0 dB" still tells its size. The logarithm needs a
    // gain above zero to give a finite number.
    notes.logLines.push_back(
        "Átalakítás: " + (rate != kRate ? std::to_string(rate) + " Hz -> 44100 Hz, " : "") +
        "8 bit, mono, erősítés " + Number(facts.gain, 2, ',') + " (" +
        Number(20 * std::log10(facts.gain), 1, ',') + " dB)");
}

namespace {

// One pair for both directions: kPhrases is searched by its Hungarian side, kSilentReasons by its
// English side.
struct Phrase {
    const char* hungarian;
    const char* english;
};

// The loader's phrases in both languages; a phrase that holds another comes before it.
constexpr Phrase kPhrases[] = {
    {kAccepted,
     "Readable: WAV (8-32 bit integer or float, WAVE_FORMAT_EXTENSIBLE too), W64, RF64, AIFF, "
     "FLAC, Ogg and MP3 sound files, sampled at 8000-768000 Hz, mono or with several channels."},
    {"A fájl nem tölthető be.\nOk: ", "The file cannot be loaded.\nReason: "},
    // The classic reader's words for an exception are no words for a person.
    {"Hiba (exception) fájlolvasás közben: ", "Read error: "},
    {"Hiba fájlolvasás közben: ", "Read error: "},
    {"Nem ismert hangfájl-formátum.", "Unknown sound file format."},
    {"Hibás felépítésű hangfájl.", "Malformed sound file."},
    {"Nem támogatott hangkódolás.", "Unsupported sound encoding."},
    {"Hibás vagy nem támogatott hangfájl (libsndfile: ",
     "Faulty or unsupported sound file (libsndfile: "},
    {"A mintavétel (", "The sample rate ("},
    {" Hz) nem 8000 és 768000 Hz közé esik.", " Hz) is not between 8000 and 768000 Hz."},
    {"A felvétel túl hosszú: 44100 Hz-en ", "The recording is too long: at 44100 Hz it would be "},
    {" minta lenne, legfeljebb ", " samples; at most "},
    {" (kb. 13,5 óra) tölthető be.", " (about 13.5 hours) can be loaded."},
    {"Fájl korrupt (tűl rövid)!", "Corrupt file (too short)!"},
    {"Nem RIFF formátum!", "Not RIFF format!"},
    {"Nem WAVE formátum!", "Not WAVE format!"},
    {"A fájlban nem található 'fmt' chunk!", "The file has no 'fmt' chunk!"},
    {"A 'fmt' chunk túl rövid!", "The 'fmt' chunk is too short!"},
    {"A fájlban nem található 'data' chunk!", "The file has no 'data' chunk!"},
    {"WAV fájl korrupt", "Corrupt WAV file"},
    {"Nem mono!", "Not mono!"},
    {"Mintavétel nem 44100Hz!", "Sample rate not 44100 Hz!"},
    {"Nem 8 bites hangfájl!", "Not an 8-bit sound file!"},
    {"A felvétel nem hangfájl, hanem ", "The recording is no sound file but a "},
    {"; csak szabályos fájl tölthető be.", "; only a regular file can be loaded."},
    {"nevesített cső (FIFO)", "named pipe (FIFO)"},
    {"karakteres eszköz", "character device"},
    {"blokkeszköz", "block device"},
    {"különleges fájl", "special file"},
};

// The reasons the command line gives in English for what the classic reader refuses without
// a message, with their Hungarian.
constexpr Phrase kSilentReasons[] = {
    {"az adatblokk csonka (a fejléce szerint ", "the data chunk is cut short (it declares "},
    {" bájt, a fájlban ", " bytes, the file holds "},
    {"az adatblokk ", "the data chunk holds "},
    {" bájt, legalább 2 GiB, amit az olvasó nem vesz át",
     " bytes, 2 GiB or more, which the reader does not take"},
};

// The search goes on after the inserted text, so a replacement that contains the phrase it
// replaces cannot loop. An empty phrase would match at every position without end, so table
// entries must not be empty.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

}  // namespace zantor::loading

namespace zantor {

// Text that matches no phrase passes through unchanged, so an English failure text asked for in
// English comes back as it is.
std::string LoadMessageIn(const std::string& text, Language language) {
    std::string out = text;
    if (language == Language::English) {
        // Each phrase works on the result of those before it, so an English text must not contain
        // a Hungarian phrase that comes later in the table.
        for (const loading::Phrase& p : loading::kPhrases) {
            loading::ReplaceAll(out, p.hungarian, p.english);
        }
        return out;
    }
    // Hungarian messages are already in the right language; only the failures composed in English
    // need turning.
    for (const loading::Phrase& p : loading::kSilentReasons) {
        loading::ReplaceAll(out, p.english, p.hungarian);
    }
    // The classic reader's word for an exception is no word for a person.
    loading::ReplaceAll(out, "Hiba (exception) fájlolvasás közben: ", "Hiba fájlolvasás közben: ");
    return out;
}

}  // namespace zantor
