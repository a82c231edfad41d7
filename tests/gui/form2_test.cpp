// The About box.

#include "ui/form2.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class Form2Test : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        TForm2 f;
        QCOMPARE(f.windowTitle(), QString("Program infó"));
        QCOMPARE(f.objectName(), QString("Form2"));
        QVERIFY(!f.isVisible());
        QCOMPARE(f.size(), QSize(313, 105));
        struct Row {
            QLabel* label;
            const char* name;
            const char* text;
            QPoint pos;
        };
        const Row rows[] = {
            {f.Label1, "Label1", "Homelab kazetta HTP formátumra alakítása", {40, 8}},
            {f.Label3, "Label3", "Verzió: 1.01", {40, 24}},
            {f.Label2, "Label2", "Szerző: Zantor project (zantor@example.org)", {40, 40}},
            {f.Label4, "Label4", "Dátum: 2005.04.21", {40, 56}},
        };
        for (const Row& r : rows) {
            QCOMPARE(r.label->objectName(), QString(r.name));
            QCOMPARE(r.label->text(), QString(r.text));
            QCOMPARE(r.label->pos(), r.pos);
        }
        QCOMPARE(f.Button1->text(), QString("Ok"));
        QCOMPARE(f.Button1->geometry(), QRect(128, 80, 75, 25));
        QVERIFY(!f.Button1->isDefault());
        QVERIFY(!f.Button1->autoDefault());
    }

    void okGivesAcceptedAndTheSameBoxShowsAgain() {
        TForm2 f;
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
