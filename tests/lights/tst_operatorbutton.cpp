/*
 * Checks OperatorButton's tables for each of the four buttons: name, object name, label, reverse
 * lookup by name, and the positions of names and object names by id. It also checks the regular
 * expressions, which must match the known names in full and nothing else. An instance supplies
 * objectNameOf and screenLabels and emits labelsChanged when a translator is installed or removed.
 * Names that differ by case or spacing, or that are object names, are refused.
 */
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "OperatorButton.h"

// The four buttons' names: what the push-buttons and the phone page send, what the screen and the
// link's doClick call them, and what the operator reads.
class TestOperatorButton : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("screenLabel");
        QTest::newRow("reset") << int(OperatorButton::Reset) << "reset" << "resetButton" << "СБРОС" << "СБРОС";
        QTest::newRow("signal") << int(OperatorButton::Signal) << "signal" << "yellowSignalButton" << "СИГНАЛ"
                                << "СИГНАЛ";
        QTest::newRow("standing start") << int(OperatorButton::StandingStart) << "standingStart"
                                        << "standingStartButton" << "СТАРТ С МЕСТА" << "СТАРТ<br>С МЕСТА";
        QTest::newRow("rolling start") << int(OperatorButton::RollingStart) << "rollingStart"
                                       << "rollingStartButton" << "СТАРТ С ХОДА" << "СТАРТ<br>С ХОДА";
    }

    void names()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, objectName);
        QFETCH(QString, label);
        QFETCH(QString, screenLabel);
        const auto button = OperatorButton::Id(id);
        QCOMPARE(OperatorButton::name(button), name);
        QCOMPARE(OperatorButton::objectName(button), objectName);
        QCOMPARE(OperatorButton::label(button), label);
        QCOMPARE(OperatorButton::fromName(name), std::optional<OperatorButton::Id>(button));
        // The lists are indexed by Id, so the order of the enumeration and of the lists must
        // agree.
        QCOMPARE(OperatorButton::names().at(id), name);
        QCOMPARE(OperatorButton::objectNames().at(id), objectName);
        OperatorButton published;
        QCOMPARE(published.objectNameOf(name), objectName);
        QCOMPARE(published.screenLabels().at(id), screenLabel);
        // Anchored here with ^ and $, so only a full match passes.
        QVERIFY(QRegularExpression('^' + OperatorButton::namePattern() + '$').match(name).hasMatch());
        QVERIFY(QRegularExpression('^' + OperatorButton::objectNamePattern() + '$').match(objectName).hasMatch());
    }

    void nothingElseIsAButton()
    {
        OperatorButton published;
        // The empty name, a method name, wrong case, an object name in place of a name, and a
        // trailing space.
        const QStringList others{"", "toString", "Reset", "resetButton", "reset "};
        for (const QString &other : others) {
            QVERIFY(!OperatorButton::fromName(other));
            QVERIFY(published.objectNameOf(other).isEmpty());
            QVERIFY(!QRegularExpression('^' + OperatorButton::namePattern() + '$').match(other).hasMatch());
        }
        QCOMPARE(OperatorButton::names().size(), OperatorButton::count);
    }

    // A language installed while the screen shows: its labels follow at once.
    void labelsFollowTheLanguage()
    {
        OperatorButton published;
        QSignalSpy changed(&published, &OperatorButton::labelsChanged);
        // Not empty, or the application would take no notice of it.
        struct Translator : QTranslator
        {
            bool isEmpty() const override { return false; }
        } translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Counted without running the event loop, so installing the translator reaches
        // OperatorButton at once.
        QCOMPARE(changed.count(), 1);
        QCoreApplication::removeTranslator(&translator);
        // Removing the translator signals as well.
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestOperatorButton)
#include "tst_operatorbutton.moc"
