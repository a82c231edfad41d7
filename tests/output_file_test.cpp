/*
 * Checks how finished output gets its name in a folder, using real files, links, folders and
 * FIFOs. WriteNewFile moves on to a numbered name when other content is there, PlaceReplacing
 * takes the name over, and PlaceIfFree refuses a taken one. The placing tests arrange a folder,
 * run the write, and compare the listing from Entries with what is expected, so a leftover
 * temporary file or a touched neighbour shows up too. Work that could hang on a FIFO goes through
 * WithinSeconds.
 */
#include "output/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/io_error.h"
#include "support/small_disk.h"
#include "support/wav_builder.h"

namespace zantor {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Every entry of a folder with its kind and, for files, its bytes.
std::map<std::string, std::string> Entries(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(dir)) {
        // symlink_status looks at the entry itself, so a link is listed as a link even if its
        // target is missing or is a folder. Plain status would report the target's kind.
        const auto st = fs::symlink_status(e.path());
        const std::string name = e.path().filename().string();
        if (fs::is_symlink(st)) {
            entries[name] = "link";
        } else if (fs::is_directory(st)) {
            entries[name] = "dir";
        } else if (fs::is_fifo(st)) {
            // A FIFO has to be sorted out before the read below, because opening one for reading
            // waits until a writer appears.
            entries[name] = "fifo";
        } else {
            // Bytes share the map with the kind words, so a test file must not contain just
            // "link", "dir" or "fifo", or it could not be told from such an entry.
            entries[name] = ReadFileBytes(e.path());
        }
    }
    return entries;
}

// Runs work, which must not block: should it hang (on a FIFO, say) the FIFO is opened from
// here, which lets the hung open return, and the test fails instead of hanging.
void WithinSeconds(int seconds, const fs::path& fifo, const std::function<void()>& work) {
    // The future from std::async waits for its thread when destroyed, so merely returning on a
    // timeout would hang as well; the stuck open has to be released first.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked for " << seconds << " s";
        // Opening for both reading and writing gives the FIFO both ends, which frees an open
        // waiting for either. The descriptor is kept until the work has ended.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        done.wait();
        if (fd >= 0) ::close(fd);
    }
    // Rethrows in the test's thread whatever the work threw, so an unexpected exception still
    // fails the test.
    done.get();
}

TEST(output_file_test, numbered_name) {
    // The number goes before the last dot only, so dots inside the title stay put. Without a dot
    // it goes at the end, and a name that starts with its only dot counts as all extension: ".Htp"
    // becomes "_12.Htp".
    const struct {
        const char* name;
        int number;
        const char* numbered;
    } cases[] = {
        {"01.23.663_ABC.Htp", 2, "01.23.663_ABC_2.Htp"},
        {"01.23.663_A.B C.Htp", 3, "01.23.663_A.B C_3.Htp"},
        {"side1log", 2, "side1log_2"},
        {".Htp", 12, "_12.Htp"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedName(c.name, c.number), c.numbered);
}

// What stands under the output's name before it is placed, and where it goes.
TEST(output_file_test, never_replaces_a_file_and_never_follows_a_link) {
    // renamed means a number was added, unchanged that a file with this content was already there;
    // both hold when the match is found under a number. Regular files of other content and folders
    // push the output to the next number, while links and FIFOs give up the name itself.
    const struct {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& outside)> arrange;
        const char* placedAs;
        bool renamed;
        bool unchanged;
        std::map<std::string, std::string> after;  // the folder afterwards
    } cases[] = {
        {"nothing",
         [](const fs::path&, const fs::path&) {},
         "x.Htp",
         false,
         false,
         {{"x.Htp", "new"}}},
        {"the same content",
         [](const fs::path& d, const fs::path&) { WriteFileBytes(d / "x.Htp", "new"); },
         "x.Htp",
         false,
         true,
         {{"x.Htp", "new"}}},
        {"other content",
         [](const fs::path& d, const fs::path&) { WriteFileBytes(d / "x.Htp", "old"); },
         "x_2.Htp",
         true,
         false,
         {{"x.Htp", "old"}, {"x_2.Htp", "new"}}},
        {"other content, longer",
         [](const fs::path& d, const fs::path&) { WriteFileBytes(d / "x.Htp", "new and more"); },
         "x_2.Htp",
         true,
         false,
         {{"x.Htp", "new and more"}, {"x_2.Htp", "new"}}},
        {"a read-only file of other content",
         [](const fs::path& d, const fs::path&) {
             // A file's own read-only mode does not stop a rename over it, since that needs write
             // permission on the folder. The old content must therefore survive by choice of name,
             // not by a failed write.
             WriteFileBytes(d / "x.Htp", "old");
             fs::permissions(d / "x.Htp", fs::perms::owner_read);
         },
         "x_2.Htp",
         true,
         false,
         {{"x.Htp", "old"}, {"x_2.Htp", "new"}}},
        {"two numbers taken",
         [](const fs::path& d, const fs::path&) {
             WriteFileBytes(d / "x.Htp", "old");
             WriteFileBytes(d / "x_2.Htp", "older");
         },
         "x_3.Htp",
         true,
         false,
         {{"x.Htp", "old"}, {"x_2.Htp", "older"}, {"x_3.Htp", "new"}}},
        {"the same content under a number",
         [](const fs::path& d, const fs::path&) {
             // Content is compared at each number tried, so the search ends at x_2 and no x_3
             // appears. Writing the same output again adds no further copy.
             WriteFileBytes(d / "x.Htp", "old");
             WriteFileBytes(d / "x_2.Htp", "new");
         },
         "x_2.Htp",
         true,
         true,
         {{"x.Htp", "old"}, {"x_2.Htp", "new"}}},
        {"a folder",
         [](const fs::path& d, const fs::path&) { fs::create_directory(d / "x.Htp"); },
         "x_2.Htp",
         true,
         false,
         {{"x.Htp", "dir"}, {"x_2.Htp", "new"}}},
        {"a link to a file elsewhere",
         [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "kept", d / "x.Htp"); },
         "x.Htp",
         false,
         false,
         {{"x.Htp", "new"}}},
        {"a link to a file elsewhere holding the same content",
         [](const fs::path& d, const fs::path& o) {
             // Reading through the link would find equal content and report unchanged. The
             // expected result is a real file in the link's place, with unchanged false.
             WriteFileBytes(o / "same", "new");
             fs::create_symlink(o / "same", d / "x.Htp");
         },
         "x.Htp",
         false,
         false,
         {{"x.Htp", "new"}}},
        {"a link into nowhere",
         [](const fs::path& d, const fs::path& o) {
             // A check that follows links would call this name free, and a plain create would then
             // make the missing file in the outside folder. The comparison of the outside listing
             // catches that.
             fs::create_symlink(o / "missing", d / "x.Htp");
         },
         "x.Htp",
         false,
         false,
         {{"x.Htp", "new"}}},
        {"a FIFO",
         [](const fs::path& d, const fs::path&) {
             // Opening this FIFO to compare its content would wait for a writer, which is why the
             // call runs under WithinSeconds. A failed ASSERT in here leaves only the lambda, not
             // the test.
             ASSERT_EQ(::mkfifo((d / "x.Htp").c_str(), 0644), 0);
         },
         "x.Htp",
         false,
         false,
         {{"x.Htp", "new"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, outside;
        WriteFileBytes(outside / "kept", "kept");
        c.arrange(dir.path(), outside.path());
        // Taken after arrange, because a row may itself put files into the outside folder.
        const auto outsideBefore = Entries(outside.path());

        // Filled in by the worker thread. WithinSeconds returns only after that thread's work has
        // ended, so reading it below is no race.
        PlacedFile placed;
        WithinSeconds(10, dir / "x.Htp",
                      [&] { placed = WriteNewFile(dir.path(), "x.Htp", "new"); });
        EXPECT_EQ(placed.path, (dir / c.placedAs).string());
        EXPECT_EQ(placed.renamed, c.renamed);
        EXPECT_EQ(placed.unchanged, c.unchanged);
        EXPECT_EQ(Entries(dir.path()), c.after);  // no temporary file left either
        EXPECT_EQ(Entries(outside.path()), outsideBefore);
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / c.placedAs)));
    }
}

// Entries records content but not permissions, so the mode is checked here on its own.
TEST(output_file_test, read_only_file_keeps_its_mode) {
    TempDir dir;
    WriteFileBytes(dir / "x.Htp", "old");
    fs::permissions(dir / "x.Htp", fs::perms::owner_read);
    WriteNewFile(dir.path(), "x.Htp", "new");
    EXPECT_EQ(fs::status(dir / "x.Htp").permissions(), fs::perms::owner_read);
    EXPECT_EQ(ReadFileBytes(dir / "x.Htp"), "old");
}

// Writers racing for one name: each content ends up whole in a file of its own, the same
// content in one file, and nothing is lost or mixed.
TEST(output_file_test, writers_at_once_never_replace_each_other) {
    // Thread timing differs from run to run, so the race is repeated, each round in a fresh
    // folder.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        // Six writers but four different contents: the a and b texts come twice. Four files are
        // expected, with the two repeats pointing to a file that already holds their text.
        const std::vector<std::string> contents = {std::string(5000, 'a'), std::string(5000, 'b'),
                                                   std::string(5000, 'c'), std::string(5000, 'a'),
                                                   std::string(7000, 'd'), std::string(5000, 'b')};
        std::vector<std::thread> writers;
        // Sized before the threads start, so each writes its own element and nothing is
        // reallocated under them.
        std::vector<PlacedFile> placed(contents.size());
        for (size_t i = 0; i < contents.size(); ++i) {
            writers.emplace_back(
                [&, i] { placed[i] = WriteNewFile(dir.path(), "x.Htp", contents[i]); });
        }
        for (auto& w : writers) w.join();

        const auto entries = Entries(dir.path());
        std::set<std::string> held;
        for (const auto& [name, bytes] : entries) held.insert(bytes);
        EXPECT_EQ(held, (std::set<std::string>(contents.begin(), contents.end())));
        // As many files as different contents: a text stored twice would raise the count, and a
        // partly written leftover would already have changed the set above.
        EXPECT_EQ(entries.size(), held.size());
        for (size_t i = 0; i < contents.size(); ++i) {
            EXPECT_EQ(ReadFileBytes(placed[i].path), contents[i]);
        }
    }
}

TEST(output_file_test, full_disk_mid_file_leaves_nothing_behind) {
    test::SmallDisk disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const std::string path = (disk / "big.Htp").string();
    try {
        // Lives inside the try block, so the exception destroys it before the handler runs. The
        // folder is checked after that, when the temporary file must be gone.
        OutputFile out(disk.path(), "big.Htp");
        const std::string chunk(16 * 1024, 'x');
        // 16 chunks of 16 KiB make 256 KiB, four times the disk, so one of these writes has to
        // throw.
        for (int i = 0; i < 16; ++i) out.Write(chunk);
        ADD_FAILURE() << "256 KiB fit on a 64 KiB disk";
    } catch (const IoError& e) {
        // The error carries the name the output was meant to have, not that of the temporary file.
        EXPECT_EQ(e.Path(), path);
        EXPECT_EQ(e.Errno(), ENOSPC);
        EXPECT_EQ(std::string(e.what()), path + ": " + std::strerror(ENOSPC));
    }
    EXPECT_TRUE(fs::is_empty(disk.path()));
    // The space came back with the temporary file.
    EXPECT_NO_THROW(WriteNewFile(disk.path(), "small.Htp", std::string(32 * 1024, 'y')));
}

TEST(output_file_test, folder_that_cannot_hold_it_is_named_with_the_output) {
    TempDir dir;
    WriteFileBytes(dir / "plain", "x");
    // A missing folder and a plain file used as a folder fail with different codes, and both must
    // be reported against the output's full path.
    const struct {
        fs::path folder;
        int errnum;
    } cases[] = {{dir / "missing", ENOENT}, {dir / "plain", ENOTDIR}};
    for (const auto& c : cases) {
        try {
            WriteNewFile(c.folder, "x.Htp", "new");
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()),
                      (c.folder / "x.Htp").string() + ": " + std::strerror(c.errnum));
        }
    }
}

// The log's way: whatever holds the name is replaced, except a folder and the recording.
TEST(output_file_test, replacing_takes_the_entry_never_its_target) {
    const struct {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& outside)> arrange;
        std::string error;  // empty: placed
    } cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, ""},
        {"an older file",
         [](const fs::path& d, const fs::path&) { WriteFileBytes(d / "log", "old"); }, ""},
        {"a link to a file elsewhere",
         [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "kept", d / "log"); },
         ""},
        {"a FIFO",
         [](const fs::path& d, const fs::path&) {
             ASSERT_EQ(::mkfifo((d / "log").c_str(), 0644), 0);
         },
         ""},
        {"a folder", [](const fs::path& d, const fs::path&) { fs::create_directory(d / "log"); },
         std::strerror(EISDIR)},
        {"the recording",
         [](const fs::path& d, const fs::path& o) { fs::rename(o / "rec.wav", d / "log"); },
         "this is the recording being converted; it is not replaced"},
        {"a link to the recording",
         [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "rec.wav", d / "log"); },
         "this is the recording being converted; it is not replaced"},
        {"a hard link to the recording",
         [](const fs::path& d, const fs::path& o) {
             // A hard link has a path of its own and no target to resolve, so comparing paths
             // would miss it. Only the identity of the file shows that it is the recording.
             fs::create_hard_link(o / "rec.wav", d / "log");
         },
         "this is the recording being converted; it is not replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, outside;
        WriteFileBytes(outside / "kept", "kept");
        WriteFileBytes(outside / "rec.wav", "RIFF");
        // Taken before arrange, since one row moves the recording away from this path. A rename
        // keeps the file's identity, so it still matches under its new name.
        const auto recording = IdentityOf((outside / "rec.wav").string());
        c.arrange(dir.path(), outside.path());
        const auto before = Entries(dir.path());

        std::string error;
        WithinSeconds(10, dir / "log", [&] {
            try {
                OutputFile out(dir.path(), "log");
                out.Write("new");
                EXPECT_EQ(out.PlaceReplacing(recording), (dir / "log").string());
            } catch (const IoError& e) {
                EXPECT_EQ(e.Path(), (dir / "log").string());
                error = e.what();
            }
        });
        EXPECT_EQ(ReadFileBytes(outside / "kept"), "kept");
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Entries(dir.path()), (std::map<std::string, std::string>{{"log", "new"}}));
        } else {
            EXPECT_EQ(error, (dir / "log").string() + ": " + c.error);
            // The refused output must leave the folder as it was, with its temporary file removed
            // as well.
            EXPECT_EQ(Entries(dir.path()), before);
        }
        // Entries shows a link only as a link, so the recording's bytes are read here through
        // whatever now holds the name. exists follows links too, so this covers the moved, linked
        // and hard-linked rows alike.
        if (fs::exists(dir / "log") && c.error.find("recording") != std::string::npos) {
            EXPECT_EQ(ReadFileBytes(dir / "log"), "RIFF");
        }
    }
}

// The render's way: only a free name is taken; whatever holds it stays as it was.
TEST(output_file_test, placing_if_free_takes_nothing_that_is_there) {
    // The link row points to a target that does not exist: the entry alone makes the name taken.
    const struct {
        const char* what;
        std::function<void(const fs::path& dir)> arrange;
    } cases[] = {
        {"a file", [](const fs::path& d) { WriteFileBytes(d / "out", "old"); }},
        {"a link", [](const fs::path& d) { fs::create_symlink("elsewhere", d / "out"); }},
        {"a folder", [](const fs::path& d) { fs::create_directory(d / "out"); }},
        {"a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "out").c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.arrange(dir.path());
        const auto before = Entries(dir.path());
        WithinSeconds(10, dir / "out", [&] {
            OutputFile out(dir.path(), "out");
            out.Write("new");
            // Only the placing is inside the try, so an error from creating or writing the output
            // is not mistaken for the expected refusal.
            try {
                out.PlaceIfFree();
                ADD_FAILURE() << "placed";
            } catch (const IoError& e) {
                EXPECT_EQ(e.Errno(), EEXIST);
                EXPECT_EQ(e.Path(), (dir / "out").string());
            }
        });
        EXPECT_EQ(Entries(dir.path()), before);
    }
    // The free name, for contrast. The output object is still alive when the folder is listed, so
    // the temporary name must be gone once placing returns, not just at destruction.
    TempDir dir;
    OutputFile out(dir.path(), "out");
    out.Write("new");
    EXPECT_EQ(out.PlaceIfFree(), (dir / "out").string());
    EXPECT_EQ(Entries(dir.path()), (std::map<std::string, std::string>{{"out", "new"}}));
}

// libsndfile writes a header, the samples, then goes back to complete the header.
TEST(output_file_test, seeks_reads_back_and_leaves_zeros_as_holes) {
    TempDir dir;
    OutputFile out(dir.path(), "out");
    // 4 bytes, 3 zeros and 2 more bytes make the size 9. The zeros written from offset 1 then
    // replace E and A, without moving what follows or changing the size.
    out.Write("HEAD");
    out.WriteZeros(3);
    out.Write("ab");
    EXPECT_EQ(out.Size(), 9u);
    out.Seek(1);
    out.WriteZeros(2);  // inside the file: written over
    out.Seek(0);
    char back[16] = {};
    // 16 bytes are asked for and 9 returned: a read stops short at the end of the file. The
    // strings compared next need explicit lengths because they contain zero bytes.
    EXPECT_EQ(out.Read(back, sizeof back), 9u);
    EXPECT_EQ(std::string(back, 9), std::string("H\0\0D\0\0\0ab", 9));
    EXPECT_EQ(out.Position(), 9u);
    out.Seek(9);
    const uint64_t hole = uint64_t{1} << 30;
    out.WriteZeros(hole);  // at the end: a gigabyte that takes no disk
    EXPECT_EQ(out.Size(), 9 + hole);
    // An overwrite near the start after the file has grown, as when a header is completed last;
    // the size must stay 9 plus the hole.
    out.Seek(2);
    out.Write("X");
    const std::string path = out.PlaceNew().path;
    EXPECT_EQ(fs::file_size(path), 9 + hole);
    std::string head(16, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fseek(f, -4, SEEK_END);
    // Filled with ones so that the zeros found later must have come from the file. Reading starts
    // 4 bytes before the end, so only 4 of the 8 requested arrive.
    char tail[8] = {1, 1, 1, 1};
    EXPECT_EQ(std::fread(tail, 1, sizeof tail, f), 4u);
    std::fclose(f);
    // The 9 bytes written, with X now at offset 2, and then the first 7 bytes of the hole.
    EXPECT_EQ(head, std::string("H\0XD\0\0\0ab\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(std::string(tail, 4), std::string(4, '\0'));
}

}  // namespace
}  // namespace zantor
