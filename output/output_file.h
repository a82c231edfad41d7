#pragma once
// Output files that are either complete under their name or absent. Each is written into a
// new temporary file of its folder, flushed to disk, and only then given its name. Nothing
// is ever written through a link or into a FIFO that stands where an output goes: such an
// entry is replaced by the finished file, never opened.

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantor {

// Which file a path leads to; two paths (hard or symbolic links) lead to the same file when
// these are equal.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The file path leads to, links followed; nullopt when it cannot be found out.
std::optional<FileId> IdentityOf(const std::string& path);

// Whether the entry at path is file: a hard link to it, or a symbolic link leading to it.
bool NamesFile(const std::string& path, const FileId& file);

// Where a finished output went.
struct PlacedFile {
    std::string path;        // folder / the name it got
    bool renamed = false;    // the asked name held other content: a numbered name was used
    bool unchanged = false;  // a file of that name already held exactly this content and
                             // was left as it was (the output was not written again)
};

// The numbered form of a file name: "_<number>" before its extension (the part from the
// last dot on): "01.23.663_ABC.Htp", 2 gives "01.23.663_ABC_2.Htp".
std::string NumberedName(const std::string& name, int number);

class OutputFile {
  public:
    // Creates a new, empty temporary file in folder for the output called name. Throws
    // IoError naming folder / name and the system's reason.
    OutputFile(std::filesystem::path folder, std::string name);
    // Removes the temporary file unless it was placed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The path the output is meant to get; every IoError names it.
    std::string Path() const { return (folder_ / name_).string(); }
    // Changes the name the output is to get (before it is placed).
    void SetName(std::string name) { name_ = std::move(name); }

    // Writes all the bytes at the write position (the end, unless Seek moved it) and moves
    // past them. Throws IoError (a full disk is ENOSPC); what was written stays in the
    // temporary file.
    void Write(std::string_view bytes);
    // Moves past count zero bytes without writing them: a hole where the file system has
    // them, so that a long silence costs no disk. The file is at least that long once placed.
    void WriteZeros(uint64_t count);
    // For writers that go back to fill in a header (libsndfile): the write position (past
    // the end, the gap reads as zeros), the file's length so far, and reading back what was
    // written from the write position on (fewer bytes only at the end; IoError).
    uint64_t Position() const { return position_; }
    void Seek(uint64_t offset);
    uint64_t Size() const { return size_; }
    std::size_t Read(void* buffer, std::size_t count);

    // Flushes the file to disk and gives it its name without ever replacing a file: where a
    // regular file or a folder holds the name, the next free numbered name is taken
    // (NumberedName 2, 3, ...), unless that file holds exactly the same bytes, which is then
    // left as it is and this output dropped. A link, FIFO or other special entry holding the
    // name is replaced. Safe against other processes placing outputs of the same name at
    // the same time. Throws IoError naming the path tried; the temporary file is kept until
    // destruction, so that another name may be tried (SetName, PlaceNew).
    PlacedFile PlaceNew();

    // Flushes the file to disk and renames it over whatever holds its name (a file, a link,
    // a FIFO), except a folder and the file `keep` identifies (through any link), which are
    // refused with IoError. Returns the path. Throws IoError; the temporary file is removed
    // on every failure.
    std::string PlaceReplacing(const std::optional<FileId>& keep);
    // Same, refusing each of keep with IoError(path, keepReason).
    std::string PlaceReplacing(const std::vector<FileId>& keep, const std::string& keepReason);

    // Flushes the file to disk and gives it its name only where nothing holds that name (no
    // file, link or anything else); throws IoError(path, EEXIST) otherwise, or the system's
    // reason. Safe against another process taking the name meanwhile. The temporary file is
    // kept until destruction.
    std::string PlaceIfFree();

  private:
    friend void KeepOnFatalSignal(const OutputFile* file, const char* pending,
                                  const std::atomic<std::size_t>* pendingLength);
    void Finish();   // fsync and close, before placing
    void Discard();  // closes and removes the temporary file
    void Placed();   // closes; the temporary file has its name now
    // True when the regular file at path (lstat gave st) holds exactly what was written.
    bool SameContent(const std::string& path, const struct stat& st) const;
    // Gives the temporary file the name path in one step that fails with EEXIST when
    // anything holds it; 0 or the error.
    int TakeName(const std::string& path);

    std::filesystem::path folder_;
    std::string name_;
    std::string temp_;  // full path of the temporary file; empty once placed or removed
    int fd_ = -1;
    int fatalSlot_ = -1;     // core/fatal_signal.h removes the temporary file on a fatal exit
    uint64_t size_ = 0;      // the file's length, holes included
    uint64_t position_ = 0;  // where the next Write goes
    bool synced_ = false;
};

// Registers the output with core/fatal_signal.h as the log of the run in progress, with the
// bytes it holds but has not written yet; nullptr clears it. Clear it before the OutputFile
// or the pending bytes go away.
void KeepOnFatalSignal(const OutputFile* file, const char* pending = nullptr,
                       const std::atomic<std::size_t>* pendingLength = nullptr);

// An output written in one piece: OutputFile, Write(bytes), PlaceNew().
PlacedFile WriteNewFile(const std::filesystem::path& folder, const std::string& name,
                        std::string_view bytes);

}  // namespace zantor
