// The About box.

#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class AboutBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        AboutBox f;
        QCOMPARE(f.windowTitle(), QString("Program infó"));
        QCOMPARE(f.objectName(), QString("aboutBox"));
        QVERIFY(!f.isVisible());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        struct Row {
            QLabel* label;
            const char* name;
            const char* text;
        };
        // From top to bottom, left-aligned, each line whole.
        const Row rows[] = {
            {f.titleLabel, "titleLabel", "Homelab kazetta HTP formátumra alakítása"},
            {f.versionLabel, "versionLabel", "Verzió: 1.01"},
            {f.authorLabel, "authorLabel", "Szerző: Zantor project (zantor@example.org)"},
            {f.dateLabel, "dateLabel", "Dátum: 2005.04.21"},
        };
        int bottom = -1;
        for (const Row& r : rows) {
            QCOMPARE(r.label->objectName(), QString(r.name));
            QCOMPARE(r.label->text(), QString(r.text));
            QCOMPARE(r.label->x(), f.titleLabel->x());
            QVERIFY(r.label->y() > bottom);
            QVERIFY(r.label->width() >= r.label->sizeHint().width());
            QVERIFY(f.rect().contains(r.label->geometry()));
            bottom = r.label->geometry().bottom();
        }
        QCOMPARE(f.okButton->text(), QString("Ok"));
        QVERIFY(f.okButton->y() > bottom);
        QVERIFY(f.okButton->width() >= f.okButton->sizeHint().width());
        QVERIFY(f.rect().contains(f.okButton->geometry()));
        QVERIFY(std::abs(f.okButton->geometry().center().x() - f.rect().center().x()) <= 1);
        // As large as the text needs, no larger.
        QCOMPARE(f.size(), f.sizeHint());
        QVERIFY(!f.okButton->isDefault());
        QVERIFY(!f.okButton->autoDefault());
    }

    void okGivesAcceptedAndTheSameBoxShowsAgain() {
        AboutBox f;
        for (int round = 0; round < 2; ++round) {
            bool shown = false;
            QTimer::singleShot(0, &f, [&] {
                shown = f.isVisible();
                QTest::mouseClick(f.okButton, Qt::LeftButton);
            });
            QCOMPARE(f.exec(), int(QDialog::Accepted));
            QVERIFY(shown);
            QVERIFY(!f.isVisible());
            QCOMPARE(f.authorLabel->text(), QString("Szerző: Zantor project (zantor@example.org)"));
        }
    }

    void closingByTheFrameGivesRejected() {
        AboutBox f;
        QTimer::singleShot(0, &f, [&] { f.close(); });
        QCOMPARE(f.exec(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
