// The About box.

#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

// Each slot is a test that builds its own box, so the tests can run alone or in another order. The
// class has Q_OBJECT in a .cpp file, hence the .moc include at the end.
class AboutBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        AboutBox f;
        QCOMPARE(f.windowTitle(), QString("A Zantor névjegye"));
        QCOMPARE(f.objectName(), QString("aboutBox"));
        QVERIFY(!f.isVisible());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // From top to bottom, left-aligned, each line whole.
        // The version and the build date are the build's own.
        const QString version = QString("Verzió: ") + ZANTOR_VERSION;
        const QString built = QString("Készült: ") + ZANTOR_BUILD_DATE;
        // The order of the rows is the expected order on the screen: the loop compares each label
        // with the bottom of the one before.
        const struct {
            QLabel* label;
            const char* name;
            QString text;
        } rows[] = {
            {f.titleLabel, "titleLabel", "Zantor: Homelab kazetták HTP formátumra"},
            {f.descriptionLabel, "descriptionLabel",
             "Homelab számítógép kazettáiról készült hangfelvételekből .Htp szalagképeket "
             "készít: menti a programokat, és megmutatja, melyik blokk hol romlott el a "
             "szalagon."},
            {f.versionLabel, "versionLabel", version},
            {f.dateLabel, "dateLabel", built},
            {f.authorLabel, "authorLabel", "A Zantor projekt munkája"},
        };
        // A date of this century, as YYYY-MM-DD.
        QVERIFY2(QRegularExpression("^Készült: 20\\d\\d-\\d\\d-\\d\\d$").match(built).hasMatch(),
                 qPrintable(built));
        // QRect::bottom() is the last pixel row inside, so -1 lets the first label start at 0. A
        // label at y 10 with height 20 has bottom 29, and the next may start at 30.
        int bottom = -1;
        for (const auto& r : rows) {
            QCOMPARE(r.label->objectName(), QString(r.name));
            QCOMPARE(r.label->text(), QString(r.text));
            QCOMPARE(r.label->x(), f.titleLabel->x());
            QVERIFY(r.label->y() > bottom);
            // A label that does not wrap needs its full hinted width; a wrapping one needs enough
            // height for the width it was given.
            if (!r.label->wordWrap()) QVERIFY(r.label->width() >= r.label->sizeHint().width());
            QVERIFY(r.label->height() >= r.label->heightForWidth(r.label->width()) ||
                    !r.label->wordWrap());
            QVERIFY(f.rect().contains(r.label->geometry()));
            bottom = r.label->geometry().bottom();
        }
        QCOMPARE(f.okButton->text(), QString("OK"));
        QVERIFY(f.okButton->y() > bottom);
        QVERIFY(f.okButton->width() >= f.okButton->sizeHint().width());
        QVERIFY(f.rect().contains(f.okButton->geometry()));
        // center() works in whole pixels, so an odd and an even width can be centred and still
        // differ by one.
        QVERIFY(std::abs(f.okButton->geometry().center().x() - f.rect().center().x()) <= 1);
        // As large as the text needs, no larger.
        QCOMPARE(f.size(), f.sizeHint());
        // Qt makes a push button in a dialog autoDefault unless told otherwise, so both properties
        // have to be turned off.
        QVERIFY(!f.okButton->isDefault());
        QVERIFY(!f.okButton->autoDefault());
    }

    void okGivesAcceptedAndTheSameBoxShowsAgain() {
        AboutBox f;
        for (int round = 0; round < 2; ++round) {
            bool shown = false;
            // exec() blocks, so the click is queued first and runs inside the dialog's own event
            // loop. The second round shows that accepting leaves the box fit for another exec().
            QTimer::singleShot(0, &f, [&] {
                shown = f.isVisible();
                QTest::mouseClick(f.okButton, Qt::LeftButton);
            });
            QCOMPARE(f.exec(), int(QDialog::Accepted));
            QVERIFY(shown);
            QVERIFY(!f.isVisible());
            QCOMPARE(f.authorLabel->text(), QString("A Zantor projekt munkája"));
        }
    }

    void closingByTheFrameGivesRejected() {
        AboutBox f;
        // Closing a QDialog by its frame goes through reject(), which ends exec() with Rejected.
        QTimer::singleShot(0, &f, [&] { f.close(); });
        QCOMPARE(f.exec(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
