// What the converter does when the file system or the input turns against it: a log or an
// HTP file it cannot create or write, program names that try to leave the recording's
// folder, and recordings that declare more data than they hold. Tried through
// zantor-convert and through the core.
//
// The tests run as root in CI, and root writes through permission bits (a folder chmod
// 0555 stops nobody), so creation failures are made from file types instead: a directory
// where a file should go (EISDIR) or a path through a regular file or a dangling link
// (ENOTDIR, ENOENT). A full disk is a link to /dev/full (ENOSPC); a partial write is a file
// size limit (EFBIG), which leaves a real file to inspect.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "decoder/conversion.h"
#include "decoder/convert_job.h"
#include "files/io_error.h"
#include "files/wav_reader.h"
#include "files/win1250.h"
#include "support/conversion_harness.h"
#include "support/recorders.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

extern char** environ;

namespace zantor {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kInfoLine =
    "HLT mentés info: Az eredeti programnév Windows számára illegális karaktereket "
    "tartalmaz: '";

// ---------------------------------------------------------------------------
// Recordings

test::TapeBlock Block(const std::string& name) {
    test::TapeBlock block;
    block.name = name;
    block.startAddr = 0x4000;
    block.data = {1, 2, 3, 4, 5};
    block.leaderZeroBytes = 16;
    return block;
}

// The blocks as a clean recording that ends with a beep, so the last end byte is read.
std::string Recording(const std::vector<test::TapeBlock>& blocks) {
    test::EncodeOptions o = test::DefaultOptions(test::Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 0;
    o.blockGap = 4000;
    return test::BuildWav(test::EncodeTape(blocks, o));
}

// ---------------------------------------------------------------------------
// zantor-convert in a child process

struct Limits {
    rlim_t fileSize = RLIM_INFINITY;  // RLIMIT_FSIZE; SIGXFSZ is ignored so writes fail
    bool boundMemory = false;         // no allocation of 1 GiB or more can succeed
};

struct CliRun {
    int status = -1;  // exit code, or 128 + signal
    std::string err;  // all of stderr
};

CliRun RunConvert(const std::vector<std::string>& args, const Limits& limits = {}) {
    TempDir io;
    const std::string errPath = (io / "stderr").string();
    std::vector<std::string> argv = {ZANTOR_CONVERT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // The address-space limit would starve AddressSanitizer's shadow memory; under it the
    // sanitizer's own allocation cap does the same job.
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) {
            asan = *e;
        } else {
            env.emplace_back(*e);
        }
    }
    if (limits.boundMemory && kAddressSanitizer) {
        asan += ":max_allocation_size_mb=1023:allocator_may_return_null=1";
    }
    env.push_back(asan);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::signal(SIGXFSZ, SIG_IGN);
        if (limits.fileSize != RLIM_INFINITY) {
            const rlimit r{limits.fileSize, limits.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
        }
        if (limits.boundMemory && !kAddressSanitizer) {
            const rlimit r{rlim_t{1} << 30, rlim_t{1} << 30};
            if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(126);
        }
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    CliRun run;
    int wstatus = 0;
    if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.err = ReadFileBytes(errPath);
    return run;
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
        lines.push_back(text.substr(start, at - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The log file's lines as UTF-8; a cut-off last line is kept as it stands.
std::vector<std::string> LogLines(const fs::path& log) {
    return Lines(Win1250ToUtf8(ReadFileBytes(log)), "\r\n");
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Reason(int errnum) { return std::strerror(errnum); }

// Every entry under root, by relative path, with its kind and (for files) its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        const auto st = fs::symlink_status(e.path());
        if (fs::is_symlink(st)) {
            tree[rel] = "link -> " + fs::read_symlink(e.path()).string();
        } else if (fs::is_directory(st)) {
            tree[rel] = "dir";
        } else {
            tree[rel] = "file " + ReadFileBytes(e.path());
        }
    }
    return tree;
}

// A recording in top/rec, so that whatever lands beside rec shows up in top's listing.
struct Layout {
    TempDir top;
    fs::path rec = top / "rec";
    fs::path wav = rec / "side1.wav";
    fs::path log = rec / "side1log";

    explicit Layout(const std::string& wavBytes) {
        fs::create_directory(rec);
        WriteFileBytes(wav, wavBytes);
    }
    std::vector<std::string> HtpFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(rec)) {
            if (e.path().extension() == ".Htp") names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The HTP file names a recording gives, learnt from a run in a folder of its own.
std::vector<std::string> HtpNamesOf(const std::string& wavBytes) {
    Layout scratch(wavBytes);
    const CliRun run = RunConvert({"--quiet", scratch.wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return scratch.HtpFiles();
}

std::string TimeOf(const std::string& htpName) { return htpName.substr(0, 9); }

// ---------------------------------------------------------------------------
// The log cannot be created

TEST(fault_test, log_that_cannot_be_created_stops_before_the_run) {
    const std::string wavBytes = Recording({Block("AB")});
    const struct {
        const char* name;
        void (*arrange)(const Layout&);
        int errnum;
    } cases[] = {
        {"a folder holds the log's name", [](const Layout& l) { fs::create_directory(l.log); },
         EISDIR},
        {"the log's name links into a missing folder",
         [](const Layout& l) { fs::create_symlink(l.rec / "missing" / "x", l.log); }, ENOENT},
        {"the log's name links through a file",
         [](const Layout& l) { fs::create_symlink(l.wav / "x", l.log); }, ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l(wavBytes);
        c.arrange(l);
        const auto before = Tree(l.top.path());

        const CliRun run = RunConvert({l.wav.string()});
        EXPECT_EQ(run.status, 1);
        // Only the system's message: not one progress line, so the run never started.
        EXPECT_EQ(run.err, l.wav.string() + ": " + l.log.string() + ": " + Reason(c.errnum) + "\n");
        EXPECT_EQ(Tree(l.top.path()), before);
    }
}

TEST(fault_test, log_in_a_read_only_folder_stops_before_the_run) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Layout l(Recording({Block("AB")}));
    fs::permissions(l.rec, fs::perms::owner_read | fs::perms::owner_exec);
    const CliRun run = RunConvert({l.wav.string()});
    fs::permissions(l.rec, fs::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, l.wav.string() + ": " + l.log.string() + ": " + Reason(EACCES) + "\n");
    EXPECT_TRUE(l.HtpFiles().empty());
}

TEST(fault_test, core_reads_no_settings_and_reports_no_stage_when_the_log_fails) {
    SampleBuffer samples;
    samples.SampleRate = 44100;
    TempDir dir;
    const fs::path file = dir / "plain";
    WriteFileBytes(file, "x");
    fs::create_directory(dir / "tapelog");
    const struct {
        std::string wavPath;
        std::string logPath;
        int errnum;
    } cases[] = {
        {(dir / "tape.wav").string(), (dir / "tapelog").string(), EISDIR},
        {(file / "tape.wav").string(), (file / "tapelog").string(), ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wavPath);
        test::StatusRecorder status;
        int reads = 0;
        try {
            RunConversionJob(
                samples, c.wavPath,
                [&] {
                    ++reads;
                    return RecognitionSettings{};
                },
                ConversionOptions{}, status);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Path(), c.logPath);
            EXPECT_EQ(std::string(e.what()), c.logPath + ": " + Reason(c.errnum));
        }
        EXPECT_EQ(reads, 0);
        EXPECT_TRUE(status.texts.empty());
    }
}

// ---------------------------------------------------------------------------
// A log line cannot be written

// Enough blocks that the log passes its 8 KiB buffer well before the run ends.
std::string LongLogRecording() {
    std::vector<test::TapeBlock> blocks;
    for (int i = 0; i < 20; ++i) blocks.push_back(Block("P" + std::to_string(i)));
    return Recording(blocks);
}

TEST(fault_test, full_disk_under_the_log_is_reported_with_the_log_and_the_reason) {
    const struct {
        const char* what;
        std::string wavBytes;
        bool runEnds;  // the log outgrows its buffer during the run, not only at the close
    } cases[] = {
        {"a line fails during the run", LongLogRecording(), true},
        {"the close fails after the run", Recording({Block("AB")}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Layout reference(c.wavBytes);
            ASSERT_EQ(RunConvert({"--quiet", reference.wav.string()}).status, 0);
            ASSERT_EQ(fs::file_size(reference.log) > 3 * 8192u, c.runEnds)
                << "the recording no longer gives a log of the intended size";
        }
        Layout l(c.wavBytes);
        fs::create_symlink("/dev/full", l.log);

        const CliRun run = RunConvert({l.wav.string()});
        EXPECT_EQ(run.status, 1);
        const auto err = Lines(run.err, "\n");
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), l.wav.string() + ": " + l.log.string() + ": " + Reason(ENOSPC));
        EXPECT_EQ(Has(err, "Kész!"), !c.runEnds);
        EXPECT_TRUE(fs::is_symlink(l.log));
    }
}

TEST(fault_test, core_stops_at_the_first_line_the_disk_refuses) {
    TempDir dir;
    WriteFileBytes(dir / "tape.wav", LongLogRecording());
    SampleBuffer samples;
    test::MessageRecorder messages;
    ASSERT_TRUE(LoadWav((dir / "tape.wav").string(), samples, messages));
    fs::create_symlink("/dev/full", dir / "tapelog");

    // With the noise-tolerant pass its reader thread is running when the error strikes.
    for (bool noiseTolerant : {false, true}) {
        SCOPED_TRACE(noiseTolerant ? "noise-tolerant" : "strict");
        test::StatusRecorder status;
        ConversionOptions options;
        options.NoiseTolerant = noiseTolerant;
        try {
            RunConversionJob(
                samples, (dir / "tape.wav").string(), [] { return RecognitionSettings{}; }, options,
                status);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Path(), (dir / "tapelog").string());
            EXPECT_EQ(std::string(e.what()), (dir / "tapelog").string() + ": " + Reason(ENOSPC));
        }
        EXPECT_FALSE(Has(status.texts, "Kész!"));
        EXPECT_FALSE(status.texts.empty());
    }
}

TEST(fault_test, log_cut_by_a_size_limit_keeps_what_was_written) {
    const std::string wavBytes = LongLogRecording();
    Layout reference(wavBytes);
    ASSERT_EQ(RunConvert({"--quiet", reference.wav.string()}).status, 0);
    const std::string full = ReadFileBytes(reference.log);

    Layout l(wavBytes);
    Limits limits;
    limits.fileSize = 4096;
    const CliRun run = RunConvert({"--quiet", l.wav.string()}, limits);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, l.wav.string() + ": " + l.log.string() + ": " + Reason(EFBIG) + "\n");
    // Closed with every byte the limit let through, and those are the run's first lines.
    EXPECT_EQ(ReadFileBytes(l.log), full.substr(0, 4096));
}

// ---------------------------------------------------------------------------
// HTP files the system refuses or cannot hold

TEST(fault_test, full_disk_under_an_htp_file_ends_the_run_and_names_the_file) {
    const std::string wavBytes = Recording({Block("AB"), Block("CD")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 2u);
    Layout l(wavBytes);
    fs::create_symlink("/dev/full", l.rec / names[0]);

    const CliRun run = RunConvert({l.wav.string()});
    EXPECT_EQ(run.status, 1);
    const auto err = Lines(run.err, "\n");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(),
              l.wav.string() + ": " + (l.rec / names[0]).string() + ": " + Reason(ENOSPC));
    EXPECT_FALSE(Has(err, "Kész!"));
    // The run ended at the first block: the second was never saved, nothing fell back,
    // and the log was closed with every line up to the failed save.
    EXPECT_EQ(l.HtpFiles(), std::vector<std::string>{names[0]});
    const auto log = LogLines(l.log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "HLT mentése");
    EXPECT_TRUE(Has(log, "Programnév: AB"));
    EXPECT_EQ(ReadFileBytes(l.log).substr(ReadFileBytes(l.log).size() - 2), "\r\n");
}

TEST(fault_test, normal_name_refused_by_the_system_takes_the_fallback) {
    const std::string wavBytes = Recording({Block("AB")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 1u);
    const std::string fallback = TimeOf(names[0]) + "_original_filename_invalid.Htp";
    Layout l(wavBytes);
    fs::create_directory(l.rec / names[0]);

    const CliRun run = RunConvert({"--quiet", l.wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_empty(l.rec / names[0]));
    EXPECT_EQ(ReadFileBytes(l.rec / fallback), test::HtpBytes(Block("AB")));
    EXPECT_TRUE(Has(LogLines(l.log), kInfoLine + names[0] + "'"));
}

TEST(fault_test, fallback_refused_as_well_ends_the_run_with_the_system_message) {
    const std::string wavBytes = Recording({Block("AB")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 1u);
    const std::string fallback = TimeOf(names[0]) + "_original_filename_invalid.Htp";
    Layout l(wavBytes);
    fs::create_directory(l.rec / names[0]);
    fs::create_directory(l.rec / fallback);

    const CliRun run = RunConvert({l.wav.string()});
    EXPECT_EQ(run.status, 1);
    const auto err = Lines(run.err, "\n");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(),
              l.wav.string() + ": " + (l.rec / fallback).string() + ": " + Reason(EISDIR));
    EXPECT_FALSE(Has(err, "Kész!"));
    const auto log = LogLines(l.log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), kInfoLine + names[0] + "'");
    EXPECT_TRUE(fs::is_empty(l.rec / names[0]));
    EXPECT_TRUE(fs::is_empty(l.rec / fallback));
}

// ---------------------------------------------------------------------------
// Program names from tape

TEST(fault_test, program_names_never_reach_outside_the_folder) {
    const std::string fallback = "01.23.663_original_filename_invalid.Htp";
    const struct {
        const char* what;
        std::string name;     // raw bytes from tape
        std::string shownAs;  // the converted name in UTF-8
        bool refused;
    } cases[] = {
        {"parent folders", "../../up", "../../up", true},
        {"absolute path", "/etc/zantor", "/etc/zantor", true},
        {"a slash alone", "/", "/", true},
        {"dot dot", "..", "..", false},
        {"dot", ".", ".", false},
        {"backslashes are Homelab letters", "\\..\\up", "Ö..Öup", false},
        {"control code",
         "a\x01"
         "b",
         "a\x01"
         "b",
         true},
        {"tab and line feed", "\t\n", "\t\n", true},
        {"unit separator", "\x1f", "\x1f", true},
        {"bytes 128 and up", "\x80\x81\xff", "€\u0081˙", false},
        {"Hungarian letters", "\xa9\xb5\xbc\xbd\x95\x9d", "íúőűÚŰ", false},
        {"64 bytes of 255", std::string(64, '\xff'),
         [] {
             std::string s;
             for (int i = 0; i < 64; ++i) s += "˙";
             return s;
         }(),
         false},
        {"slash among high bytes", "\xff/\xfe", "˙/ţ", true},
        {"empty", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        const fs::path rec = top / "rec";
        fs::create_directory(rec);
        const std::string normal = "01.23.663_" + c.shownAs + ".Htp";
        // Folders that a name with a slash would walk through, were it ever used: then the
        // file would land beside rec, or in a folder of its own, and the tree would show it.
        if (c.refused && c.shownAs.find('/') != std::string::npos) {
            fs::create_directories((rec / normal).parent_path());
        }
        const auto before = Tree(top.path());

        SampleBuffer samples;
        samples.SampleRate = 44100;
        test::LogRecorder log;
        test::StatusRecorder status;
        auto conv = std::make_unique<Conversion>(samples, RecognitionSettings{}, log, status, rec);
        conv->ResetCurPrg();
        conv->CurPrg.HeaderFound = true;
        conv->CurPrg.HeaderPos = 3689549;  // 01.23.663
        conv->DataIndex = 0;
        const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
        for (uint8_t b : test::BlockBytes(c.name, 0x4000, data)) conv->ParseBlockByte(b);

        auto tree = before;
        tree["rec/" + (c.refused ? fallback : normal)] = "file " + test::HtpBytes(Block(c.name));
        EXPECT_EQ(Tree(top.path()), tree);
        EXPECT_EQ(Has(log.lines, kInfoLine + normal + "'"), c.refused);
        EXPECT_TRUE(Has(log.lines, "Programnév: " + c.shownAs));
    }
}

TEST(fault_test, names_on_a_recording_stay_in_its_folder) {
    const std::string wavBytes =
        Recording({Block("../../up"), Block("\\..\\..\\x\xff"), Block("/tmp/x\x05")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 3u);
    Layout l(wavBytes);
    // Were the names used as paths, these folders would let the first reach top and the
    // last a folder of its own.
    fs::create_directory(l.rec / (TimeOf(names[0]) + "_.."));
    fs::create_directories(l.rec / (TimeOf(names[2]) + "_") / "tmp");
    const auto before = Tree(l.top.path());

    const CliRun run = RunConvert({"--quiet", l.wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    auto after = Tree(l.top.path());
    ASSERT_TRUE(after.count("rec/side1log"));
    after.erase("rec/side1log");
    std::vector<std::string> added;
    for (const auto& [path, kind] : after) {
        if (!before.count(path)) {
            added.push_back(path);
            EXPECT_EQ(kind.substr(0, 5), "file ") << path;
        }
    }
    // Files straight in rec only: the names with a slash or a control code fall back, the
    // other is Homelab letters and dots. (Both passes run, so a block may be saved twice.)
    std::set<std::string> kinds;
    for (const auto& path : added) {
        ASSERT_GT(path.size(), 13u);
        EXPECT_EQ(path.substr(0, 4), "rec/");
        EXPECT_EQ(path.find('/', 4), std::string::npos) << path;
        kinds.insert(path.substr(13));
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"_original_filename_invalid.Htp", "_Ö..Ö..Öx˙.Htp"}));
}

// ---------------------------------------------------------------------------
// Data chunks larger than the file

TEST(fault_test, data_chunk_larger_than_the_file_never_allocates_its_declared_size) {
    const std::string samples(16, '\x80');
    const uint32_t sizes[] = {17, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t declared : sizes) {
        SCOPED_TRACE(declared);
        Layout l(test::BuildRiff({{"fmt ", test::FmtBody()}, {"data", samples, declared}}));

        test::MessageRecorder messages;
        SampleBuffer buffer;
        EXPECT_FALSE(LoadWav(l.wav.string(), buffer, messages));
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(buffer.Samples, nullptr);
        EXPECT_EQ(buffer.SampleCount, 0u);

        // Allocations of 1 GiB and more fail in the child: a reader that tried one would
        // show an exception message or crash instead of this line.
        Limits limits;
        limits.boundMemory = true;
        const std::string sizes =
            "it declares " + std::to_string(declared) + " bytes, the file holds 16";
        const CliRun strict = RunConvert({"--quiet", "--strict", l.wav.string()}, limits);
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err,
                  l.wav.string() + ": not loaded: the data chunk is cut short (" + sizes + ")\n");
        EXPECT_FALSE(fs::exists(l.log));

        // By default the 16 samples that are there are converted, with a warning.
        const CliRun run = RunConvert({"--quiet", l.wav.string()}, limits);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, l.wav.string() + ": warning: the recording is cut short (its header "
                                            "declares " + std::to_string(declared) +
                               " bytes, the file holds 16); read as far as it goes\n");
        EXPECT_TRUE(fs::exists(l.log));
    }
}

// ---------------------------------------------------------------------------
// The recording itself

TEST(fault_test, recording_is_byte_identical_after_a_conversion) {
    Layout l(Recording({Block("AB"), Block("CD")}));
    struct stat st {};
    ASSERT_EQ(::stat(l.wav.c_str(), &st), 0);
    const std::string before = ReadFileBytes(l.wav);

    const CliRun run = RunConvert({"--quiet", l.wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(l.HtpFiles().empty());

    struct stat after {};
    ASSERT_EQ(::stat(l.wav.c_str(), &after), 0);
    EXPECT_EQ(ReadFileBytes(l.wav), before);
    EXPECT_EQ(after.st_size, st.st_size);
    EXPECT_EQ(after.st_mode, st.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace zantor
