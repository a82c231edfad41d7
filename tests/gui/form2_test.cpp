// The About box.

#include "ui/form2.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Checks a small fixed dialog: its texts, the order and fit of its labels and button, and the
// result code it gives when closed by the button or by the frame. The layout test shows the box
// without blocking. The other two run it with exec(), so the click or the close is queued as a
// timer beforehand and fires inside the dialog's own event loop.
class Form2Test : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        TForm2 f;
        QCOMPARE(f.windowTitle(), QString("Program infó"));
        QCOMPARE(f.objectName(), QString("Form2"));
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
            {f.Label1, "Label1", "Homelab kazetta HTP formátumra alakítása"},
            {f.Label3, "Label3", "Verzió: 1.01"},
            {f.Label2, "Label2", "Szerző: Zantor project (zantor@example.org)"},
            {f.Label4, "Label4", "Dátum: 2005.04.21"},
        };
        // Starts at -1 so that a first label at y 0 passes. QRect's bottom() is y + height - 1: a
        // label at y 0 and 20 high gives 19, and the next one may start at 20.
        int bottom = -1;
        for (const Row& r : rows) {
            QCOMPARE(r.label->objectName(), QString(r.name));
            QCOMPARE(r.label->text(), QString(r.text));
            QCOMPARE(r.label->x(), f.Label1->x());
            QVERIFY(r.label->y() > bottom);
            QVERIFY(r.label->width() >= r.label->sizeHint().width());
            QVERIFY(f.rect().contains(r.label->geometry()));
            bottom = r.label->geometry().bottom();
        }
        QCOMPARE(f.Button1->text(), QString("Ok"));
        QVERIFY(f.Button1->y() > bottom);
        QVERIFY(f.Button1->width() >= f.Button1->sizeHint().width());
        QVERIFY(f.rect().contains(f.Button1->geometry()));
        // One pixel of slack, because the integer centres of an odd and an even width can differ
        // by rounding.
        QVERIFY(std::abs(f.Button1->geometry().center().x() - f.rect().center().x()) <= 1);
        // As large as the text needs, no larger.
        QCOMPARE(f.size(), f.sizeHint());
        QVERIFY(!f.Button1->isDefault());
        QVERIFY(!f.Button1->autoDefault());
    }

    void okGivesAcceptedAndTheSameBoxShowsAgain() {
        TForm2 f;
        // Two rounds on one object show that an accepted box can be run again with its text
        // intact.
        for (int round = 0; round < 2; ++round) {
            bool shown = false;
            QTimer::singleShot(0, &f, [&] {
                shown = f.isVisible();
                QTest::mouseClick(f.Button1, Qt::LeftButton);
            });
            QCOMPARE(f.exec(), int(QDialog::Accepted));
            QVERIFY(shown);
            QVERIFY(!f.isVisible());
            QCOMPARE(f.Label2->text(), QString("Szerző: Zantor project (zantor@example.org)"));
        }
    }

    void closingByTheFrameGivesRejected() {
        TForm2 f;
        QTimer::singleShot(0, &f, [&] { f.close(); });
        QCOMPARE(f.exec(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(Form2Test)
#include "form2_test.moc"
