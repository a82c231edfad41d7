// What the converter does when the file system or the input turns against it: a log or an
// HTP file it cannot create or write, names already taken, links and FIFOs planted under
// the outputs' names, program names that try to leave the recording's folder, and
// recordings that declare more data than they hold. Tried through zantor-convert and
// through the core.
//
// The tests run as root in CI, and root writes through permission bits (a folder chmod
// 0555 stops nobody), so creation failures are made from file types instead (a directory
// where a file should go) and from small disks of their own: a tmpfs mounted for the test
// that fills up (ENOSPC) or has no inode left. A partial write is also a file size limit
// (EFBIG), which leaves a real file to inspect.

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
#include <thread>
#include <vector>

#include "core/cancel_token.h"
#include "core/io_error.h"
#include "core/win1250.h"
#include "decoder/block_parser.h"
#include "decoder/conversion.h"
#include "input/wav_reader.h"
#include "job/convert_job.h"
#include "output/output_file.h"
#include "support/conversion_harness.h"
#include "support/recorders.h"
#include "support/small_disk.h"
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
    unsigned seconds = 0;             // killed by SIGALRM after this long (0: never)
};

struct CliRun {
    int status = -1;  // exit code, or 128 + signal
    std::string err;  // all of stderr
};

CliRun RunConvert(const std::vector<std::string>& args, const Limits& limits = {}) {
    TempDir io;
    const std::string errPath = (io / "stderr").string();
    // English messages, and every progress line, which shows how far a run got.
    std::vector<std::string> argv = {ZANTOR_CONVERT_EXE, "--lang", "en", "--progress"};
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
        if (limits.seconds > 0) ::alarm(limits.seconds);  // kept across execve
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
        std::string reason;
    } cases[] = {
        {"a folder holds the log's name", [](const Layout& l) { fs::create_directory(l.log); },
         Reason(EISDIR)},
        // side1.wav links to the recording, whose own name is side1log: replacing the log
        // would destroy it.
        {"the recording holds the log's name",
         [](const Layout& l) {
             fs::rename(l.wav, l.log);
             fs::create_symlink(l.log, l.wav);
         },
         "this is the recording being converted; it is not replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l(wavBytes);
        c.arrange(l);
        const auto before = Tree(l.top.path());

        const CliRun run = RunConvert({l.wav.string()});
        EXPECT_EQ(run.status, 1);
        // Only the reason: not one progress line, so the run never started.
        EXPECT_EQ(run.err, l.wav.string() + ": " + l.log.string() + ": " + c.reason + "\n");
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

// Blocks whose checksum fails: many log lines and not one HTP file.
std::string UnsavedRecording(int blocks) {
    std::vector<test::TapeBlock> tape;
    for (int i = 0; i < blocks; ++i) {
        tape.push_back(Block("P" + std::to_string(i)));
        tape.back().checksumOverride = 0x55;
    }
    return Recording(tape);
}

// The outputs go to a small disk of their own (--output-dir), which fills up under the log.
TEST(fault_test, full_disk_under_the_log_keeps_its_lines_and_names_the_log) {
    const struct {
        const char* what;
        std::string wavBytes;
        bool runEnds;  // the log outgrows its buffer during the run, not only at the close
    } cases[] = {
        {"a line fails during the run", UnsavedRecording(20), true},
        {"the close fails after the run", UnsavedRecording(1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Layout reference(c.wavBytes);
        // No program on it: exit status 3.
        ASSERT_EQ(RunConvert({"--quiet", reference.wav.string()}).status, 3);
        const std::string full = ReadFileBytes(reference.log);
        ASSERT_EQ(full.size() > 3 * 8192u, c.runEnds)
            << "the recording no longer gives a log of the intended size";
        ASSERT_TRUE(reference.HtpFiles().empty());

        test::SmallDisk disk(8192);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
        // Full from the start when only the close writes.
        if (!c.runEnds) WriteFileBytes(disk / "filler", std::string(8192, 'f'));
        Layout l(c.wavBytes);
        const fs::path log = disk / "side1log";

        const CliRun run = RunConvert({"--output-dir", disk.path().string(), l.wav.string()});
        EXPECT_EQ(run.status, 1);
        const auto err = Lines(run.err, "\n");
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), l.wav.string() + ": " + log.string() + ": " + Reason(ENOSPC));
        EXPECT_EQ(Has(err, "Done!"), !c.runEnds);
        // Under its name, holding the first lines: every byte the disk took.
        EXPECT_EQ(ReadFileBytes(log), full.substr(0, c.runEnds ? 8192 : 0));
        EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), {}), c.runEnds ? 1 : 2);
    }
}

TEST(fault_test, core_stops_at_the_first_line_the_disk_refuses) {
    TempDir dir;
    WriteFileBytes(dir / "tape.wav", UnsavedRecording(20));
    SampleBuffer samples;
    test::MessageRecorder messages;
    ASSERT_TRUE(LoadWav((dir / "tape.wav").string(), samples, messages));

    // With the noise-tolerant pass its reader thread is running when the error strikes.
    for (bool noiseTolerant : {false, true}) {
        SCOPED_TRACE(noiseTolerant ? "noise-tolerant" : "strict");
        test::SmallDisk disk(8192);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
        test::StatusRecorder status;
        ConversionOptions options;
        options.NoiseTolerant = noiseTolerant;
        try {
            RunConversionJob(
                samples, (dir / "tape.wav").string(), [] { return RecognitionSettings{}; }, options,
                status, disk.path());
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Path(), (disk / "tapelog").string());
            EXPECT_EQ(std::string(e.what()), (disk / "tapelog").string() + ": " + Reason(ENOSPC));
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

// The disk fills up in the middle of an HTP file: no part of it stays under any name, the
// run ends with the file and the reason, and the log keeps every line up to the save.
TEST(fault_test, full_disk_under_an_htp_file_ends_the_run_and_names_the_file) {
    test::TapeBlock big = Block("AB");
    big.data.assign(6000, 0x5A);
    const std::string wavBytes = Recording({big, Block("CD")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 2u);
    test::SmallDisk disk(4096);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    Layout l(wavBytes);

    const CliRun run = RunConvert({"--output-dir", disk.path().string(), l.wav.string()});
    EXPECT_EQ(run.status, 1);
    const auto err = Lines(run.err, "\n");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(),
              l.wav.string() + ": " + (disk / names[0]).string() + ": " + Reason(ENOSPC));
    EXPECT_FALSE(Has(err, "Done!"));
    // The log alone: no cut HTP file, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), {}), 1);
    const auto log = LogLines(disk / "side1log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "HLT mentése");
    EXPECT_TRUE(Has(log, "Programnév: AB"));
    EXPECT_EQ(l.HtpFiles(), std::vector<std::string>{});
}

// A folder under a program's name is a taken name, not one the system cannot hold: the
// program gets the next number, and the log says so in place of the fallback's line.
TEST(fault_test, folder_under_an_htp_name_gives_a_numbered_name) {
    const std::string wavBytes = Recording({Block("AB")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 1u);
    const std::string numbered = NumberedName(names[0], 2);
    Layout l(wavBytes);
    fs::create_directory(l.rec / names[0]);

    const CliRun run = RunConvert({"--quiet", l.wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_empty(l.rec / names[0]));
    EXPECT_EQ(ReadFileBytes(l.rec / numbered), test::HtpBytes(Block("AB")));
    const auto log = LogLines(l.log);
    EXPECT_TRUE(Has(log, "HLT mentés info: '" + names[0] +
                             "' már létezik más tartalommal, ezért '" + numbered +
                             "' néven mentve"));
    EXPECT_FALSE(Has(log, kInfoLine + names[0] + "'"));
}

// Creating an HTP file fails for a reason that has nothing to do with its name (here the
// disk has no file left for it): the run ends with that reason, no fallback is tried.
TEST(fault_test, htp_file_that_cannot_be_created_ends_the_run_with_the_real_reason) {
    const std::string wavBytes = Recording({Block("AB")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 1u);
    // Two inodes: the disk's own folder and the log.
    test::SmallDisk disk(64 * 1024, 2);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    Layout l(wavBytes);

    const CliRun run = RunConvert({"--output-dir", disk.path().string(), l.wav.string()});
    EXPECT_EQ(run.status, 1);
    const auto err = Lines(run.err, "\n");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(),
              l.wav.string() + ": " + (disk / names[0]).string() + ": " + Reason(ENOSPC));
    const auto log = LogLines(disk / "side1log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "HLT mentése");
    EXPECT_FALSE(Has(log, kInfoLine + names[0] + "'"));
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), {}), 1);
}

// ---------------------------------------------------------------------------
// Links, FIFOs and other files under the outputs' names

// Planted in the recording's folder (an unpacked archive, a shared folder) under the names
// of the log and an HTP file: nothing is written through them, nothing waits on a FIFO.
TEST(fault_test, links_and_fifos_under_output_names_are_replaced_never_followed) {
    const std::string wavBytes = Recording({Block("AB")});
    Layout reference(wavBytes);
    ASSERT_EQ(RunConvert({"--quiet", reference.wav.string()}).status, 0);
    const auto names = reference.HtpFiles();
    ASSERT_EQ(names.size(), 1u);
    const std::string log = ReadFileBytes(reference.log);
    const std::string htp = ReadFileBytes(reference.rec / names[0]);

    const struct {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& outside);
    } cases[] = {
        {"a link to a file elsewhere",
         [](const fs::path& at, const fs::path& o) { fs::create_symlink(o / "kept", at); }},
        {"a link into a missing folder",
         [](const fs::path& at, const fs::path& o) {
             fs::create_symlink(o / "missing" / at.filename(), at);
         }},
        {"a FIFO",
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l(wavBytes);
        const fs::path outside = l.top / "outside";
        fs::create_directory(outside);
        WriteFileBytes(outside / "kept", "kept");
        c.plant(l.log, outside);
        c.plant(l.rec / names[0], outside);

        Limits limits;
        limits.seconds = 60;  // a run that waits on the FIFO is killed, not waited for
        const CliRun run = RunConvert({"--quiet", l.wav.string()}, limits);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(l.log), log);
        EXPECT_EQ(ReadFileBytes(l.rec / names[0]), htp);
        for (const fs::path& p : {l.log, l.rec / names[0]}) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << p;
        }
        EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"kept", "file kept"}}));
    }
}

// Two takes of one tape in one folder: their blocks get the same time and name. Neither
// program replaces the other, the second take's log says where its program went, and
// converting either again changes nothing.
TEST(fault_test, two_takes_in_one_folder_keep_both_programs) {
    test::TapeBlock other = Block("AB");
    other.data = {9, 9, 9, 9, 9};
    const std::string takes[] = {Recording({Block("AB")}), Recording({other})};
    const std::string htps[] = {test::HtpBytes(Block("AB")), test::HtpBytes(other)};
    const auto names = HtpNamesOf(takes[0]);
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(HtpNamesOf(takes[1]), names);
    const std::string numbered = NumberedName(names[0], 2);
    const std::string renamedLine = "HLT mentés info: '" + names[0] +
                                    "' már létezik más tartalommal, ezért '" + numbered +
                                    "' néven mentve";

    TempDir dir;
    const fs::path wavs[] = {dir / "take1.wav", dir / "take2.wav"};
    const fs::path logs[] = {dir / "take1log", dir / "take2log"};
    for (int i : {0, 1}) WriteFileBytes(wavs[i], takes[i]);
    std::string firstLogs[2];
    for (int round : {0, 1}) {
        SCOPED_TRACE(round == 0 ? "first conversion" : "converted again");
        for (int i : {0, 1}) {
            const CliRun run = RunConvert({"--quiet", wavs[i].string()});
            EXPECT_EQ(run.status, 0) << run.err;
            if (round == 0) firstLogs[i] = ReadFileBytes(logs[i]);
            EXPECT_EQ(ReadFileBytes(logs[i]), firstLogs[i]);
        }
        EXPECT_EQ(ReadFileBytes(dir / names[0]), htps[0]);
        EXPECT_EQ(ReadFileBytes(dir / numbered), htps[1]);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 6);
    }
    EXPECT_FALSE(Has(LogLines(logs[0]), renamedLine));
    EXPECT_TRUE(Has(LogLines(logs[1]), renamedLine));

    // Both at once: one takes the name, the other the number, each file whole.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempDir both;
        for (int i : {0, 1}) WriteFileBytes(both / wavs[i].filename().string(), takes[i]);
        CliRun runs[2];
        std::thread second([&] {
            runs[1] = RunConvert({"--quiet", (both / "take2.wav").string()});
        });
        runs[0] = RunConvert({"--quiet", (both / "take1.wav").string()});
        second.join();
        EXPECT_EQ(runs[0].status, 0) << runs[0].err;
        EXPECT_EQ(runs[1].status, 0) << runs[1].err;
        const std::set<std::string> held = {ReadFileBytes(both / names[0]),
                                            ReadFileBytes(both / numbered)};
        EXPECT_EQ(held, (std::set<std::string>{htps[0], htps[1]}));
        EXPECT_EQ(std::distance(fs::directory_iterator(both.path()), {}), 6);
    }
}

// A recording named like the program it holds is neither replaced nor touched.
TEST(fault_test, recording_named_like_its_own_output_stays) {
    const std::string wavBytes = Recording({Block("AB")});
    const auto names = HtpNamesOf(wavBytes);
    ASSERT_EQ(names.size(), 1u);
    TempDir dir;
    const fs::path wav = dir / names[0];
    WriteFileBytes(wav, wavBytes);

    const CliRun run = RunConvert({"--quiet", wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(wav), wavBytes);
    EXPECT_EQ(ReadFileBytes(dir / NumberedName(names[0], 2)), test::HtpBytes(Block("AB")));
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
        {"bytes 128 and up", "\x80\x82\xff", "€‚˙", false},
        {"a byte without a character", "\x80\x81\xff", "€\u0081˙", true},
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

        test::LogRecorder log;
        test::StatusRecorder status;
        RunOutputs outputs(log, status, rec, 44100, ":", ConversionOptions{});
        FoundPrograms found;
        auto parser =
            std::make_unique<BlockParser>(outputs, RecognitionSettings{}.MaxPrgSize, &found);
        parser->OpenBlock(3689549);  // 01.23.663
        const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
        for (uint8_t b : test::BlockBytes(c.name, 0x4000, data)) parser->ParseBlockByte(b);
        ConversionResult result;
        outputs.Finish(result);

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

        // By default the 16 samples that are there are converted, with a warning; they hold
        // no program (exit status 3).
        const CliRun run = RunConvert({"--quiet", l.wav.string()}, limits);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, l.wav.string() +
                               ": warning: the recording is cut short (its header "
                               "declares " +
                               std::to_string(declared) +
                               " bytes, the file holds 16); read as far as it goes\n");
        EXPECT_TRUE(fs::exists(l.log));
    }
}

// A data chunk of 2 GiB or more that is really there (a sparse file here) is too long to
// load, and said so: it is not "cut short".
TEST(fault_test, data_chunk_too_long_to_load_is_named_so) {
    for (uint32_t declared : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(declared);
        Layout l(test::BuildRiff({{"fmt ", test::FmtBody()}, {"data", "", declared}}));
        const auto header = fs::file_size(l.wav);
        fs::resize_file(l.wav, header + declared);

        test::MessageRecorder messages;
        SampleBuffer buffer;
        SilentFailure silent = SilentFailure::None;
        EXPECT_FALSE(LoadWav(l.wav.string(), buffer, messages, SampleAccess::Map, &silent));
        EXPECT_EQ(silent, SilentFailure::TooLong);
        EXPECT_TRUE(messages.messages.empty());  // the window stays silent, as it always was

        // The classic reader says why it took nothing; by default the sound reader refuses
        // it with its reason.
        const CliRun strict = RunConvert({"--quiet", "--strict", l.wav.string()});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err.rfind(l.wav.string() + ": not loaded: the data chunk holds ", 0), 0u)
            << strict.err;
        EXPECT_EQ(strict.err.find("cut short"), std::string::npos) << strict.err;
        const CliRun run = RunConvert({"--quiet", l.wav.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("The recording is too long"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(l.log));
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

// ---------------------------------------------------------------------------
// A run cancelled (the window's Mégse)

// Cancels the run when it reports its n-th status text.
struct CancellingStatus : StatusSink {
    CancellingStatus(CancelToken& token, size_t at) : token(token), at(at) {}
    void ReportStatus(const std::string& text) override {
        texts.push_back(text);
        if (texts.size() == at) token.Cancel();
    }
    void PumpMessages() override {}
    CancelToken& token;
    size_t at;
    std::vector<std::string> texts;
};

// Cancelled as any stage starts: the run stops before the next one, its log takes its name
// with a last line saying so (and every line went to the copy too), no temporary file stays,
// and whatever program was saved before is whole, as the full run saves it.
TEST(fault_test, cancelled_run_stops_at_the_next_stage_and_leaves_a_whole_log) {
    const std::string wav = Recording({Block("ELSO"), Block("MASODIK"), Block("HARMADIK")});
    SampleBuffer samples;
    {
        TempDir dir;
        WriteFileBytes(dir / "tape.wav", wav);
        test::MessageRecorder messages;
        ASSERT_TRUE(LoadWav((dir / "tape.wav").string(), samples, messages));
    }
    const auto settings = [] { return RecognitionSettings{}; };
    Layout full(wav);
    test::StatusRecorder all;
    RunConversionJob(samples, full.wav.string(), settings, ConversionOptions{}, all);
    ASSERT_EQ(full.HtpFiles().size(), 3u);
    const auto fullTree = Tree(full.top.path());

    // The last status ("Kész!") comes once the stages are over: nothing is left to stop.
    for (size_t at = 1; at < all.texts.size(); ++at) {
        SCOPED_TRACE(all.texts[at - 1]);
        Layout l(wav);
        CancelToken token;
        ConversionOptions options;
        options.cancel = &token;
        CancellingStatus status(token, at);
        test::LogRecorder copy;
        EXPECT_THROW(
            RunConversionJob(samples, l.wav.string(), settings, options, status, {}, true, &copy),
            Cancelled);
        EXPECT_EQ(status.texts.size(), at);
        const std::string log = Win1250ToUtf8(ReadFileBytes(l.log));
        EXPECT_TRUE(log.ends_with("\r\nFeldolgozás megszakítva.\r\n")) << log;
        std::string copied;
        for (const std::string& line : copy.lines) copied += line + "\r\n";
        EXPECT_EQ(copied, log);
        for (const auto& [name, entry] : Tree(l.top.path())) {
            if (name == "rec/side1log") continue;
            const auto same = fullTree.find(name);  // no temporary file, no part of one
            EXPECT_TRUE(same != fullTree.end() && same->second == entry) << name;
        }
        if (at == 1) {
            EXPECT_TRUE(l.HtpFiles().empty());
        }
    }
}

}  // namespace
}  // namespace zantor
