#pragma once
// Recordings, loading through the fake dialog, and a window that watches its own run.

#include <QAbstractButton>
#include <QString>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/results_view.h"
#include "app/settings_panel.h"
#include "fake_dialogs.h"
#include "support/degrade.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace gui_test {

using zantor::app::MainWindow;

inline QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Slopes of 12 and 25 samples in turn, with a flat step and a small spike now and then, so
// every clean-up stage has something to do. Holds no program.
inline std::vector<uint8_t> SyntheticRecording(int periods = 300) {
    std::vector<uint8_t> s;
    for (int p = 0; p < periods; ++p) {
        const int half = p % 3 == 0 ? 25 : 12;
        for (int i = 0; i < half; ++i) s.push_back(static_cast<uint8_t>(98 + 60 * i / half));
        for (int i = 0; i < half; ++i) s.push_back(static_cast<uint8_t>(158 - 60 * i / half));
        if (p % 7 == 0) {
            s.push_back(s.back());
            s.push_back(static_cast<uint8_t>(s.back() + 3));
        }
    }
    return s;
}

// A clean recording of two short programs, "HELLO" and "WORLD", ending with a beep so
// that the last end byte is read.
inline std::vector<uint8_t> TapeRecording() {
    zantor::test::TapeBlock hello;
    hello.name = "HELLO";
    hello.startAddr = 0x4016;
    hello.data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    hello.leaderZeroBytes = 16;
    zantor::test::TapeBlock world = hello;
    world.name = "WORLD";
    world.startAddr = 0x5000;
    world.data = {0xC3, 0x00, 0x40};
    zantor::test::EncodeOptions o =
        zantor::test::DefaultOptions(zantor::test::Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 0;
    o.blockGap = 4000;
    return zantor::test::EncodeTape({hello, world}, o);
}

// HELLO (300 bytes) saved, then GAME (300 bytes FF) with a wrong checksum; a little noise.
// syncCells, when given, receives where each block's sync byte ends.
inline std::vector<uint8_t> SavedAndFailedRecording(std::vector<size_t>* syncCells = nullptr) {
    zantor::test::TapeBlock hello;
    hello.name = "HELLO";
    hello.startAddr = 0x4016;
    for (int i = 0; i < 300; ++i) hello.data.push_back(static_cast<uint8_t>(i * 7));
    hello.leaderZeroBytes = 64;
    zantor::test::TapeBlock game = hello;
    game.name = "GAME";
    game.startAddr = 0x5000;
    // Bytes FF hold no run of zero bits, so no sweep reads a header inside them.
    game.data.assign(300, 0xFF);
    game.checksumOverride = static_cast<uint8_t>(zantor::test::DataChecksum(game.data) + 1);
    zantor::test::EncodeOptions o =
        zantor::test::DefaultOptions(zantor::test::Shape::Homelab2Pulse);
    o.noiseSigma = 1;
    o.trailingBeepPulses = 40;
    o.blockGap = 30000;
    o.leadingSilence = 20000;
    std::vector<size_t> cells;
    auto samples = zantor::test::EncodeTape({hello, game}, o, cells);
    if (syncCells) *syncCells = cells;
    return samples;
}

// The programs of the tape that takes of it hold: ELSO and MASODIK, 200 bytes each.
inline std::vector<zantor::test::TapeBlock> TakeBlocks() {
    std::vector<zantor::test::TapeBlock> blocks(2);
    blocks[0].name = "ELSO";
    blocks[0].startAddr = 0x4016;
    blocks[1].name = "MASODIK";
    blocks[1].startAddr = 0x5000;
    std::mt19937 engine(3);
    for (auto& b : blocks) {
        for (int i = 0; i < 200; ++i) b.data.push_back(static_cast<uint8_t>(engine() >> 24));
        b.leaderZeroBytes = 256;
    }
    return blocks;
}

// A take of that tape, silenced for 1500 samples (about 22 bit cells, more than any decoder
// bridges) at each (block, cell) of silences, counted from the block's sync byte.
inline std::vector<uint8_t> Take(const std::vector<std::pair<size_t, size_t>>& silences) {
    zantor::test::EncodeOptions o =
        zantor::test::DefaultOptions(zantor::test::Shape::Homelab2Pulse);
    o.blockGap = 20000;
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 800;
    std::vector<size_t> syncs;
    std::vector<uint8_t> take = zantor::test::EncodeTape(TakeBlocks(), o, syncs);
    for (const auto& [block, cell] : silences) {
        take =
            zantor::test::Dropouts(take, 0.0, syncs.at(block) + cell * 67, take.size(), 1500, 50);
    }
    return take;
}

// Two minutes of noise, then the two programs of TapeRecording: long enough that a run is
// still reading the noise when the window hears of its first stage.
inline std::vector<uint8_t> LongTapeRecording(size_t seconds = 120) {
    std::mt19937 engine(7);
    std::normal_distribution<double> noise(128, 30);
    std::vector<uint8_t> s(seconds * 44100);
    for (uint8_t& v : s) v = static_cast<uint8_t>(std::clamp(noise(engine), 0.0, 255.0));
    const std::vector<uint8_t> tape = TapeRecording();
    s.insert(s.end(), tape.begin(), tape.end());
    return s;
}

inline void WriteWav(const std::filesystem::path& path, const std::vector<uint8_t>& samples) {
    zantor::test::WriteFileBytes(path, zantor::test::BuildWav(samples));
}

// The status line's texts: nothing loaded, a recording loaded, a run done.
inline const QString kNothingLoaded = QStringLiteral("Nincs betöltött felvétel.");
inline QString LoadedText(const QString& file) {
    return "Betöltve: " + file + ". Indulhat a konvertálás (F5).";
}
inline QString DoneText(const MainWindow& form) {
    return "Kész. A fájlok helye: " + form.resultsView->OutputFolder();
}

// Until the window's load or run is over (the worker's results shown).
inline void WaitIdle(MainWindow& form) {
    if (!QTest::qWaitFor([&] { return !form.IsBusy(); }, 600000))
        throw std::runtime_error("the window was still busy after ten minutes");
}

// Clicks button (Load, Convert) and waits for what it started.
inline void ClickAndWait(MainWindow& form, QAbstractButton* button) {
    button->click();
    WaitIdle(form);
}

// Clicks Load, confirms the dialog with file and waits for the load.
inline void Load(MainWindow& form, FakeDialogs& dialogs, const QString& file) {
    dialogs.openAnswers.push_back(file);
    ClickAndWait(form, form.loadButton);
}

// The names in folder (not recursive) that end with suffix.
inline std::vector<std::string> NamesEndingWith(const std::filesystem::path& folder,
                                                const std::string& suffix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Every file in folder (not recursive): name -> bytes.
inline std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().filename().string()] = zantor::test::ReadFileBytes(entry.path());
        }
    }
    return files;
}

// Remembers every status text of a run and can act on the first one, as the window gets
// it while the run goes on.
class ObservedForm : public MainWindow {
  public:
    using MainWindow::MainWindow;
    std::vector<std::string> texts;
    std::vector<bool> visible;
    std::function<void()> onFirstStatus;

    void ShowRunStatus(const QString& text) override {
        texts.push_back(text.toStdString());
        visible.push_back(isVisible());
        if (texts.size() == 1 && onFirstStatus) onFirstStatus();
        MainWindow::ShowRunStatus(text);
    }
};

}  // namespace gui_test
