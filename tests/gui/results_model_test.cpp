// The results table's model and the words it uses, against hand-built results and against
// the result of a real conversion; no display needed.

#include "app/results_model.h"

#include <QtTest>
#include <filesystem>

#include "gui_support.h"
#include "input/wav_reader.h"
#include "job/convert_job.h"
#include "support/wav_builder.h"

using zantor::BlockOutcome;
using zantor::ConversionResult;
using zantor::Place;
using zantor::SavedProgram;
using zantor::VoteRecord;
using zantor::VoteRefusal;
using zantor::app::ResultsModel;

namespace {

// Outcome and name are each stored twice, on the place and on its best read, and both must be set.
// The start and length flags stay unset, so those cells are empty unless the caller fills them, as
// in the duplicate's row. With no program set, the place has no file either.
Place NamedPlace(int64_t position, const std::string& name, BlockOutcome outcome) {
    Place p;
    p.position = position;
    p.end = position + 5000;
    p.outcome = outcome;
    p.best.outcome = outcome;
    p.best.nameDone = true;
    p.best.name = name;
    p.nameText = name;
    return p;
}

// At 44100 Hz: a saved program, a place with only a sync byte, a checksum error, a
// program of two blocks and a duplicate.
ConversionResult HandBuilt() {
    ConversionResult r;
    r.recording.sampleRate = 44100;
    r.recording.samples = 44100 * 200;

    // 2 s and 441 samples; 441 / 44100 is 10 ms, so the Time cell reads 00:02.010.
    Place hello = NamedPlace(44100 * 2 + 441, "HELLO", BlockOutcome::Saved);
    hello.best.startDone = hello.best.lengthDone = true;
    hello.best.start = 0x4016;
    hello.best.length = 7;
    // An index into r.programs, which is filled at the end of this function. The link runs both
    // ways: p0.places must name this place's index in r.places.
    hello.program = 0;
    r.places.push_back(hello);

    // It gives no row but still takes index 1, so from here on a place's index is one more than
    // its row.
    Place syncOnly;  // a header whose name was never read: no row
    syncOnly.position = 44100 * 10;
    r.places.push_back(syncOnly);

    // 22050 samples are half a second, giving 01:15.500.
    Place bad = NamedPlace(44100 * 75 + 22050, "ROSSZ", BlockOutcome::ChecksumError);
    bad.best.startDone = bad.best.lengthDone = true;
    bad.best.start = 0xabcd;
    bad.best.length = 300;
    // The refusal and the single voice become the tool tip's "túl kevés olvasat (1 dekóder)" in
    // rowsOfHandBuiltResult().
    bad.vote = VoteRecord{};
    bad.vote->refusal = VoteRefusal::TooFewVoices;
    bad.vote->voices.resize(1);
    r.places.push_back(bad);

    // The first block of a chain: another block follows, so its end byte is not 0.
    Place part1 = NamedPlace(44100 * 100, "KETTO", BlockOutcome::EndByteNotZero);
    part1.best.startDone = part1.best.lengthDone = true;
    part1.best.start = 0x5000;
    part1.best.length = 256;
    part1.program = 1;
    r.places.push_back(part1);
    // The copy keeps the name, the length and program 1, which makes it the second block of the
    // same program.
    Place part2 = part1;
    part2.outcome = BlockOutcome::Saved;
    part2.position = 44100 * 101;
    // 0x5000 plus the first block's 256 bytes.
    part2.best.start = 0x5100;
    r.places.push_back(part2);

    Place again = NamedPlace(44100 * 150, "HELLO", BlockOutcome::Duplicate);
    r.places.push_back(again);

    SavedProgram p0;
    p0.file = "/tape/side1/00.02.010_HELLO.Htp";
    p0.nameText = "HELLO";
    p0.places = {0};
    SavedProgram p1;
    p1.file = "/tape/side1/01.40.000_KETTO.Htp";
    p1.nameText = "KETTO";
    // Indexes into r.places, not rows: the sync-only place and ROSSZ are 1 and 2, so the chain is
    // 3 and 4. Their order here gives the Blocks cells 1/2 and 2/2.
    p1.places = {3, 4};
    // Adds "a lánc hiányos" to the outcome of both rows of the chain, not only the last.
    p1.complete = false;
    r.programs = {p0, p1};
    return r;
}

// Converts the recording at wav as the window does, with the default settings.
ConversionResult Convert(const std::filesystem::path& wav) {
    zantor::SampleBuffer samples;
    struct : zantor::MessageSink {
        void ShowMessage(const std::string&) override {}
    } messages;
    // A recording that does not load gives an empty result, so the caller's check on the number of
    // rows or programs fails instead of this helper reporting it.
    if (!zantor::LoadWav(wav.string(), samples, messages)) return {};
    struct : zantor::StatusSink {
        void ReportStatus(const std::string&) override {}
        void PumpMessages() override {}
    } status;
    // The settings go in as a callable, not a value. The job gets the recording's path as well,
    // and the saved programs are expected in that folder.
    return zantor::RunConversionJob(
        samples, wav.string(), [] { return zantor::RecognitionSettings{}; },
        zantor::ConversionOptions{}, status);
}

// Reads the default display role; a cell without a value comes back as an empty string, which is
// how the tables of expected texts write it.
QString Cell(const ResultsModel& m, int row, int column) {
    return m.data(m.index(row, column)).toString();
}

}  // namespace

// Hand-built results pin the exact words and the mapping between rows and places; encoded
// recordings run through Convert() check that a real job fills the same fields. Rows and places
// are numbered separately, since some places get no row, so the tests go through PlaceOfRow() and
// RowOfPlace(). The expected words are Hungarian without a language being set first, so they rest
// on that being the default.
class ResultsModelTest : public QObject {
    Q_OBJECT

  private slots:
    void rowsOfHandBuiltResult() {
        ResultsModel m;
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!m.HasResult());
        m.SetResult(HandBuilt());
        QVERIFY(m.HasResult());
        // The lists below hold one text for each column, in column order. A new column needs an
        // entry in each of them, or expected[row][column] runs past the end of a list.
        QCOMPARE(m.columnCount(), int(ResultsModel::ColumnCount));
        // Time, name, outcome, file, start, length, blocks.
        const QStringList expected[] = {
            {"00:02.010", "HELLO", "Mentve", "00.02.010_HELLO.Htp", "$4016", "7", ""},
            {"01:15.500", "ROSSZ", "Checksum hiba", "", "$ABCD", "300", ""},
            {"01:40.000", "KETTO", "Mentve (1/2. blokk), a lánc hiányos", "01.40.000_KETTO.Htp",
             "$5000", "256", "1/2"},
            {"01:41.000", "KETTO", "Mentve (2/2. blokk), a lánc hiányos", "01.40.000_KETTO.Htp",
             "$5100", "256", "2/2"},
            {"02:30.000", "HELLO", "Ismétlés", "", "", "", ""},
        };
        QCOMPARE(m.rowCount(), int(std::size(expected)));
        // The place behind each row: 1 is left out because its name was never read, so row 1 is
        // place 2.
        const size_t places[] = {0, 2, 3, 4, 5};
        for (int row = 0; row < m.rowCount(); ++row) {
            for (int column = 0; column < m.columnCount(); ++column) {
                QCOMPARE(Cell(m, row, column), expected[row][column]);
            }
            QCOMPARE(m.data(m.index(row, 0), ResultsModel::PlaceRole).toULongLong(),
                     qulonglong(places[row]));
            // The opposite direction to PlaceRole, so the two mappings are held to agree for each
            // row.
            QCOMPARE(m.RowOfPlace(places[row]), row);
        }
        QCOMPARE(m.RowOfPlace(1), -1);  // no name, no row
        // The cell shows the bare file name; the full path comes from FileOfRow() and the tool
        // tip.
        QCOMPARE(m.FileOfRow(0), QString("/tape/side1/00.02.010_HELLO.Htp"));
        QCOMPARE(m.data(m.index(0, ResultsModel::File), Qt::ToolTipRole).toString(),
                 QString("/tape/side1/00.02.010_HELLO.Htp"));
        // Why no repair came of a failed block's reads is in its outcome's tool tip.
        QCOMPARE(m.data(m.index(1, ResultsModel::Outcome), Qt::ToolTipRole).toString(),
                 QString("Checksum hiba; javítás sikertelen: túl kevés olvasat (1 dekóder)"));
        QCOMPARE(m.FileOfRow(1), QString());
        // A row past the end gives an empty path too, the same answer as a row without a file.
        QCOMPARE(m.FileOfRow(99), QString());
        QCOMPARE(m.headerData(ResultsModel::Outcome, Qt::Horizontal).toString(),
                 QString("Eredmény"));

        // The outcome column is coloured like the map's band of the place.
        QCOMPARE(m.data(m.index(0, ResultsModel::Outcome), Qt::ForegroundRole).value<QColor>(),
                 zantor::app::KindColor(zantor::app::PlaceKind::Saved).darker(130));
        // darker(130) divides the colour's brightness by 1.3, so the text has the hue of the map's
        // band but is darker than it.
        QCOMPARE(m.data(m.index(1, ResultsModel::Outcome), Qt::ForegroundRole).value<QColor>(),
                 zantor::app::KindColor(zantor::app::PlaceKind::Failed).darker(130));

        m.Clear();
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!m.HasResult());
    }

    // Headers read inside the data of a block: rows only on request, not in the summary.
    void innerPlaces() {
        struct Spot {
            int64_t position, end;
            BlockOutcome outcome;
            bool saved, inside;
            const char* outcomeText;  // shown for it
        };
        // The second spot, 3000 to 4000, lies within the first, 1000 to 50000, so its text names
        // HELLO. The fourth is marked as inside, but no other spot covers 70000, so its text
        // speaks only of "egy blokk".
        const Spot spots[] = {
            {1000, 50000, BlockOutcome::Saved, true, false, "Mentve"},
            {3000, 4000, BlockOutcome::IntervalTooLong, false, true,
             "Fejléc a(z) HELLO blokk adatai közt (Túl hosszú időköz)"},
            {60000, 61000, BlockOutcome::ChecksumError, false, false, "Checksum hiba"},
            {70000, 80000, BlockOutcome::NameTooLong, false, true,
             "Fejléc egy blokk adatai közt (Túl hosszú név)"},
        };
        ConversionResult r;
        for (const Spot& spot : spots) {
            Place p = NamedPlace(spot.position, "X", spot.outcome);
            p.end = spot.end;
            p.insideBlock = spot.inside;
            if (spot.saved) {
                // The index is taken before the push, so it is that of the entry added on the next
                // line.
                p.program = r.programs.size();
                r.programs.push_back({});
            }
            r.places.push_back(p);
        }
        // Only the displayed name changes; best.name is still "X". The inner header's text must
        // therefore take the block's name from nameText.
        r.places[0].nameText = "HELLO";

        ResultsModel m;
        m.SetResult(r);
        // Inner places are hidden by default: of four places the first and third have rows, so
        // place 2 is row 1.
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.RowOfPlace(1), -1);
        QCOMPARE(m.RowOfPlace(2), 1);
        // Both inner headers have failed outcomes, yet the count of failures is 1, from the third
        // spot alone.
        QCOMPARE(zantor::app::SummaryText(r),
                 QString("1 program mentve, 1 helyen nem sikerült a blokkot kiolvasni."));
        // The rows are rebuilt from the result already held, with no new SetResult(). Row numbers
        // change with it, so the loop looks each one up again.
        m.SetShowInner(true);
        QCOMPARE(m.rowCount(), 4);
        for (size_t i = 0; i < std::size(spots); ++i) {
            const int row = m.RowOfPlace(i);
            QCOMPARE(Cell(m, row, ResultsModel::Outcome), QString(spots[i].outcomeText));
            // Compared as two booleans, so an ordinary row that turned gray fails just as an inner
            // row that did not.
            QCOMPARE(
                m.data(m.index(row, 0), Qt::ForegroundRole).value<QColor>() == QColor(Qt::gray),
                spots[i].inside);
        }
        m.SetShowInner(false);
        QCOMPARE(m.rowCount(), 2);
    }

    // A real run: a saved program and a block with a wrong checksum, nothing else.
    void conversionOfEncodedRecording() {
        zantor::test::TempDir dir;
        std::vector<size_t> syncs;
        gui_test::WriteWav(dir / "side1.wav", gui_test::SavedAndFailedRecording(&syncs));
        ResultsModel m;
        m.SetResult(Convert(dir / "side1.wav"));

        // The two blocks first; any other row is a header a sweep read inside GAME, whose
        // data was not read to a right checksum.
        QVERIFY(m.rowCount() >= 2);
        // Row 1 is taken to be GAME here, and the loop over the two named rows confirms it below.
        // Indexing it relies on the row count having been checked first.
        const Place& game = m.Result().places[m.PlaceOfRow(1)];
        for (int row = 2; row < m.rowCount(); ++row) {
            const Place& p = m.Result().places[m.PlaceOfRow(row)];
            QVERIFY(p.position > game.position && p.position < game.end);
        }
        const struct {
            const char* name;
            const char* start;
            const char* outcome;
            bool file;
        } rows[] = {{"HELLO", "$4016", "Mentve", true}, {"GAME", "$5000", "Checksum hiba", false}};
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(Cell(m, row, ResultsModel::Name), QString(rows[row].name));
            QCOMPARE(Cell(m, row, ResultsModel::Start), QString(rows[row].start));
            QCOMPARE(Cell(m, row, ResultsModel::Length), QString("300"));
            QCOMPARE(Cell(m, row, ResultsModel::Outcome), QString(rows[row].outcome));
            // The place is where the block's sync byte ends on the tape.
            const Place& place = m.Result().places[m.PlaceOfRow(row)];
            // 200 samples are about 4.5 ms at 44100 Hz. The sync offset is unsigned, so it is cast
            // before the subtraction; otherwise a place slightly before it would wrap to a huge
            // distance.
            QVERIFY(std::llabs(place.position - int64_t(syncs[size_t(row)])) < 200);
            QCOMPARE(Cell(m, row, ResultsModel::Time),
                     zantor::app::TapeTimeText(place.position, 44100));
            const QString file = m.FileOfRow(row);
            // GAME was read with a wrong checksum, so its row must have no file, while HELLO must
            // have one.
            QCOMPARE(!file.isEmpty(), rows[row].file);
            if (rows[row].file) {
                QVERIFY(QFileInfo(file).isFile());
                QCOMPARE(QFileInfo(file).absolutePath(), gui_test::Q(dir.path()));
                QCOMPARE(Cell(m, row, ResultsModel::File), QFileInfo(file).fileName());
                // The file name starts with the time on the tape, which may shift by a few
                // samples, so only its end is fixed.
                QVERIFY(Cell(m, row, ResultsModel::File).endsWith("_HELLO.Htp"));
            }
        }
        // All rows but HELLO's count as failures: two rows give 1, and a further header read
        // inside GAME makes it 2.
        QCOMPARE(zantor::app::SummaryText(m.Result()),
                 QString("1 program mentve, %1 helyen nem sikerült a blokkot kiolvasni.")
                     .arg(m.rowCount() - 1));
    }

    // A program of two blocks: one file, a row for each block.
    void programOfTwoBlocks() {
        zantor::test::TapeBlock first;
        first.name = "LANC";
        first.data = std::vector<uint8_t>(120, 0x11);
        // An end byte other than 0 says that another block follows; this is what joins the two
        // blocks into one program.
        first.endByte = 0xD8;
        first.leaderZeroBytes = 64;
        // No name is set for this block, yet it gets a row with an empty Name cell and shares the
        // file of LANC.
        zantor::test::TapeBlock second;
        // The first block ends before 0x408E (0x4016 plus 120 bytes), so the blocks of a chain
        // need not adjoin in memory.
        second.startAddr = 0x4100;
        second.data = std::vector<uint8_t>(200, 0x22);
        second.leaderZeroBytes = 64;
        zantor::test::EncodeOptions o =
            zantor::test::DefaultOptions(zantor::test::Shape::Homelab2Pulse);
        o.trailingBeepPulses = 40;
        o.blockGap = 8000;
        zantor::test::TempDir dir;
        gui_test::WriteWav(dir / "side1.wav", zantor::test::EncodeTape({first, second}, o));
        ResultsModel m;
        m.SetResult(Convert(dir / "side1.wav"));

        QCOMPARE(m.Result().programs.size(), size_t{1});
        QCOMPARE(m.rowCount(), 2);
        const char* expected[][4] = {{"LANC", "$4016", "1/2", "Mentve (1/2. blokk)"},
                                     {"", "$4100", "2/2", "Mentve (2/2. blokk)"}};
        // In the order of the four texts in each expected row; the two arrays must change
        // together.
        const int columns[] = {ResultsModel::Name, ResultsModel::Start, ResultsModel::Blocks,
                               ResultsModel::Outcome};
        for (int row = 0; row < 2; ++row) {
            for (int c = 0; c < 4; ++c)
                QCOMPARE(Cell(m, row, columns[c]), QString(expected[row][c]));
            // Both rows give the path of the one program, so either block leads to the saved file.
            QCOMPARE(m.FileOfRow(row), QString::fromStdString(m.Result().programs[0].file));
        }
        QVERIFY(QFileInfo(m.FileOfRow(0)).isFile());

        // The words come from the conversion's own table, in the window's language.
        zantor::app::SetWindowLanguage(zantor::Language::English);
        // The model was not given its result again, so the words are made when a cell is read, not
        // when the result is set.
        QCOMPARE(Cell(m, 1, ResultsModel::Outcome), QStringLiteral("Saved (block 2 of 2)"));
        // The language outlives this test, and summary() further down expects Hungarian.
        zantor::app::SetWindowLanguage(zantor::Language::Hungarian);
    }

    // Walks the enum by number from Saved to NameTooLong, so it covers the outcomes between those
    // two. One added after NameTooLong is missed unless the bound moves.
    void everyOutcomeHasItsOwnWords() {
        QSet<QString> seen;
        for (int o = int(BlockOutcome::Saved); o <= int(BlockOutcome::NameTooLong); ++o) {
            const QString text = zantor::app::OutcomeText(BlockOutcome(o));
            QVERIFY2(!text.isEmpty(), qPrintable(QString::number(o)));
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.insert(text);
        }
    }

    void tapeTime_data() {
        QTest::addColumn<qlonglong>("samples");
        // Qt Test checks each value's type against its column at run time, which is why the
        // literals below carry LL and u.
        QTest::addColumn<uint>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0LL << 44100u << "00:00.000";
        // 44099 / 44100 s is 0.99998 s; rounding would show 00:01.000, but the time is cut to
        // whole milliseconds.
        QTest::newRow("fraction dropped") << 44099LL << 44100u << "00:00.999";
        QTest::newRow("minute") << 44100LL * 61 + 441 << 44100u << "01:01.010";
        // 3725 s is 1 h 2 min 5 s. The hour appears only when there is one, and without a leading
        // zero.
        QTest::newRow("past an hour") << 44100LL * 3725 << 44100u << "1:02:05.000";
        QTest::newRow("other rate") << 48000LL * 3 << 48000u << "00:03.000";
        // With a rate of 0 there is nothing to divide by, so dashes stand in for the time.
        QTest::newRow("no rate has no time") << 44100LL << 0u << "--:--.---";
    }
    void tapeTime() {
        QFETCH(qlonglong, samples);
        QFETCH(uint, rate);
        QFETCH(QString, text);
        QCOMPARE(zantor::app::TapeTimeText(samples, rate), text);
    }

    void summary_data() {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("duplicates");
        QTest::addColumn<int>("unnamed");  // places without a name: never counted
        QTest::addColumn<QString>("text");
        // Two places without a name still count as no readable header at all, which gives a
        // different sentence from headers with failed blocks.
        QTest::newRow("nothing on the tape")
            << 0 << 0 << 0 << 2
            << "Egy programot sem sikerült menteni, a felvételen nem volt olvasható "
               "programfejléc.";
        QTest::newRow("only failures")
            << 0 << 3 << 0 << 0
            << "Egy programot sem sikerült menteni: 3 helyen olvasható fejléc, de hibás blokk.";
        QTest::newRow("all saved") << 2 << 0 << 0 << 1 << "2 program mentve.";
        QTest::newRow("saved and failed")
            << 1 << 1 << 0 << 0 << "1 program mentve, 1 helyen nem sikerült a blokkot kiolvasni.";
        // Duplicates are counted apart: they add neither to the saved programs nor to the
        // failures.
        QTest::newRow("duplicates named") << 1 << 0 << 2 << 0 << "1 program mentve. Ismétlés: 2.";
    }
    void summary() {
        QFETCH(int, saved);
        QFETCH(int, failed);
        QFETCH(int, duplicates);
        QFETCH(int, unnamed);
        QFETCH(QString, text);
        ConversionResult r;
        int64_t pos = 0;
        for (int i = 0; i < saved; ++i) {
            // Each place starts 10000 samples after the one before and is 5000 long, so places
            // stay in tape order and never overlap. The position runs on through the loops below.
            Place p = NamedPlace(pos += 10000, "P", BlockOutcome::Saved);
            p.program = r.programs.size();
            r.places.push_back(p);
            r.programs.push_back({});
        }
        for (int i = 0; i < failed; ++i) {
            // The kind of failure does not matter to the count; innerPlaces() has a checksum error
            // counted in the same way.
            r.places.push_back(NamedPlace(pos += 10000, "F", BlockOutcome::IntervalTooLong));
        }
        for (int i = 0; i < duplicates; ++i) {
            r.places.push_back(NamedPlace(pos += 10000, "P", BlockOutcome::Duplicate));
        }
        for (int i = 0; i < unnamed; ++i) {
            Place p;
            p.position = pos += 10000;
            r.places.push_back(p);
        }
        QCOMPARE(zantor::app::SummaryText(r), text);
    }
};

// Starts only a QCoreApplication, so the model and its text functions must work without widgets or
// a display.
QTEST_GUILESS_MAIN(ResultsModelTest)
#include "results_model_test.moc"
