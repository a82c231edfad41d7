// The table of a merge of takes, against a hand-built merge: a program read whole by one
// take, one voted across takes, one a single take repaired, and a block no take gave.

#include "app/merge_model.h"

#include <QtTest>

using zantor::MergedProgram;
using zantor::MergeResult;
using zantor::RecordingInfo;
using zantor::app::MergeModel;

namespace {

// Takes are counted from zero here, so take 1 is shown as take2.wav. The position is in samples:
// 44100 * 3 at 44100 Hz gives the cell 00:03.000. The start 0x4016 and length 300 are the same for
// all rows, so the cases differ only in what HandBuilt changes.
MergedProgram Program(const std::string& name, size_t take, int64_t position) {
    MergedProgram m;
    m.nameText = name;
    m.start = 0x4016;
    m.length = 300;
    m.take = take;
    m.position = position;
    m.metIn = {0, 1, 2};
    m.file = "/szalag/" + name + ".Htp";
    return m;
}

// Programs come first and the failed block last, which makes them rows 0 to 3. They are not sorted
// by position: SAJAT at sample 0 stays in row 2, after SZAVAZOTT at 01:01.010.
MergeResult HandBuilt() {
    MergeResult merge;
    merge.programs.push_back(Program("EGESZ", 1, 44100 * 3));
    MergedProgram voted = Program("SZAVAZOTT", 0, 44100 * 61 + 441);
    voted.repaired = voted.acrossTakes = true;
    // The tool tip gives the number of entries, 3, not the byte positions listed. With acrossTakes
    // set, the Take cell names the takes in metIn, 0 and 2, as take1.wav + take3.wav.
    voted.votedBytes = {4, 17, 300};
    voted.metIn = {0, 2};
    merge.programs.push_back(voted);
    MergedProgram own = Program("SAJAT", 2, 0);
    own.repaired = true;
    own.votedBytes = {9};
    own.complete = false;
    merge.programs.push_back(own);
    MergedProgram lost = Program("ELVESZETT", 0, 44100 * 90);
    lost.file.clear();
    lost.metIn = {0, 1};
    // The record has to be put in place first, because the next lines write through it.
    lost.vote = zantor::VoteRecord{};
    lost.vote->refusal = zantor::VoteRefusal::BytesUndecided;
    lost.vote->undecidedBytes = 3;
    lost.vote->firstUndecided = 17;
    merge.failed.push_back(lost);
    return merge;
}

std::vector<RecordingInfo> Takes() {
    std::vector<RecordingInfo> takes(3);
    for (size_t t = 0; t < 3; ++t) {
        takes[t].file = "/felvetelek/take" + std::to_string(t + 1) + ".wav";
        takes[t].sampleRate = 44100;
    }
    return takes;
}

}  // namespace

// Each _data slot fills the table that Qt Test feeds, row by row, to the slot of the same name
// without the suffix. The expected texts are the Hungarian strings shown to the user, so rewording
// the model means changing them here too.
class MergeModelTest : public QObject {
    Q_OBJECT

  private slots:
    void rows_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("cells");  // in the order of the columns
        QTest::addColumn<QString>("detail");     // the outcome's tool tip
        QTest::newRow("read whole by one take")
            << 0
            << QStringList{"00:03.000", "EGESZ", "Mentve", "EGESZ.Htp", "$4016", "300", "take2.wav"}
            << "Mentve, a(z) take2.wav épen olvasta.";
        QTest::newRow("voted across takes")
            << 1
            << QStringList{"01:01.010", "SZAVAZOTT", "Javított (felvételekből)", "SZAVAZOTT.Htp",
                           "$4016",     "300",       "take1.wav + take3.wav"}
            << "Mentve, javított: 3 bájt a felvételek (take1.wav + take3.wav) olvasataiból "
               "szavazva.";
        QTest::newRow("repaired by one take, incomplete")
            << 2 << QStringList{"00:00.000", "SAJAT", "Javított, hiányos", "SAJAT.Htp",
                                "$4016",     "300",   "take3.wav"}
            << "Mentve, javított: 1 bájt a(z) take3.wav olvasataiból szavazva. A programnak "
               "hiányzik egy blokkja.";
        QTest::newRow("no take gave it")
            << 3 << QStringList{"01:30.000", "ELVESZETT", "Nem sikerült",         "",
                                "$4016",     "300",       "take1.wav + take2.wav"}
            << "Egyik felvételből sem sikerült kiolvasni (olvasva: take1.wav + take2.wav). "
               "Javítás sikertelen: 3 bájt eldöntetlen (az első: 17.).";
    }
    void rows() {
        QFETCH(int, row);
        QFETCH(QStringList, cells);
        QFETCH(QString, detail);
        MergeModel model;
        model.SetMerge(HandBuilt(), Takes());
        // Three programs and one failed block. A failed QCOMPARE returns at once, so the cells
        // below are read only when the row exists.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), int(MergeModel::ColumnCount));
        QStringList shown;
        for (int c = 0; c < MergeModel::ColumnCount; ++c) {
            shown << model.data(model.index(row, c)).toString();
        }
        QCOMPARE(shown, cells);
        QCOMPARE(model.data(model.index(row, MergeModel::Outcome), Qt::ToolTipRole).toString(),
                 detail);
        // The cell shows the bare file name while FileOfRow gives the full path. Both are empty
        // for the block that was not saved.
        QCOMPARE(model.FileOfRow(row), cells[MergeModel::File].isEmpty()
                                           ? QString()
                                           : "/szalag/" + cells[MergeModel::File]);
        QCOMPARE(model.IsFailedRow(row), row == 3);
        // The way back from take and position to the row. Rows 1 and 3 are both built with take 0,
        // so only the position tells them apart.
        QCOMPARE(model.RowAt(model.TakeOfRow(row), model.ProgramOfRow(row).position), row);
    }

    void headersAndClear() {
        MergeModel model;
        QStringList headers;
        for (int c = 0; c < MergeModel::ColumnCount; ++c) {
            headers << model.headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers,
                 QStringList({"Idő", "Név", "Eredmény", "Fájl", "Kezdőcím", "Hossz", "Felvétel"}));
        model.SetMerge(HandBuilt(), Takes());
        // Take and position must belong to the same row: take 1 has its program at sample 132300,
        // and sample 0 belongs to take 2.
        QCOMPARE(model.RowAt(1, 0), -1);
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
        // A row that no longer exists gives an empty path.
        QCOMPARE(model.FileOfRow(0), QString());
    }

    void summaryLine_data() {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("repaired");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("line");
        QTest::newRow("all whole") << 2 << 0 << 0 << "2 program mentve 3 felvételből.";
        QTest::newRow("repaired and failed")
            << 3 << 2 << 1
            << "3 program mentve 3 felvételből (2 javítva), 1 blokkot egyik felvételből sem "
               "sikerült kiolvasni.";
        QTest::newRow("nothing") << 0 << 0 << 2
                                 << "Egy programot sem sikerült menteni a(z) 3 felvételből, 2 "
                                    "blokkot egyik felvételből sem sikerült kiolvasni.";
    }
    void summaryLine() {
        QFETCH(int, saved);
        QFETCH(int, repaired);
        QFETCH(int, failed);
        QFETCH(QString, line);
        MergeResult merge;
        for (int i = 0; i < saved; ++i) {
            merge.programs.push_back(Program("P", 0, i));
            // The first ones are marked: with 3 saved and 2 repaired, programs 0 and 1 are
            // repaired and 2 is whole.
            merge.programs.back().repaired = i < repaired;
        }
        // Default-built entries are enough, as the line gives only their number.
        merge.failed.resize(size_t(failed));
        QCOMPARE(zantor::app::MergeSummaryLine(merge, 3), line);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(MergeModelTest)
#include "merge_model_test.moc"
