#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include "PhonePage.h"
#include "ScreenLanguage.h"

// The phone's pages in the operator's language: every text they mark is one the translation
// tools know, and each is replaced by its translation.
class TestPhonePage : public QObject
{
    Q_OBJECT

private slots:
    // The pages come from the remote's own resources, in a static library.
    void initTestCase() { Q_INIT_RESOURCE(phone); }

    void everyMarkedTextIsKnown_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("remote") << ":/phone/phone.html";
        QTest::newRow("pairing") << ":/phone/pair.html";
    }

    void everyMarkedTextIsKnown()
    {
        QFETCH(QString, page);
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        const QStringList marked = PhonePage::marked(html);
        QVERIFY(!marked.isEmpty());
        const QStringList known = PhonePage::texts();
        for (const QString &text : marked)
            QVERIFY2(known.contains(text), qPrintable(text));
        // Without a translation the page reads as it is written, without its marks.
        const QString russian = PhonePage::translated(html);
        QVERIFY(!russian.contains(QStringLiteral("⟦")) && !russian.contains(QStringLiteral("⟧")));
        QVERIFY(russian.contains(marked.first()));
        QVERIFY(russian.contains(QStringLiteral("<html lang=\"ru\">")));
    }

    void englishPage()
    {
        ScreenLanguage language;
        QVERIFY(language.install(QLocale(QStringLiteral("en"))));
        QFile file(QStringLiteral(":/phone/phone.html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = PhonePage::translated(QString::fromUtf8(file.readAll()));
        for (const char *text : {"<html lang=\"en\">", ">RESET<", ">STANDING START<", "Last starts", "\"connected\"",
                                 "\"not taken: no link\""})
            QVERIFY2(page.contains(QLatin1String(text)), text);
        QVERIFY(!page.contains(QStringLiteral("СБРОС")));
        QVERIFY(!page.contains(QStringLiteral("⟦")));
        // The pairing page too says the language it is served in.
        QFile pairing(QStringLiteral(":/phone/pair.html"));
        QVERIFY(pairing.open(QIODevice::ReadOnly));
        QVERIFY(PhonePage::translated(QString::fromUtf8(pairing.readAll())).contains(QStringLiteral("<html lang=\"en\">")));
    }
};

QTEST_GUILESS_MAIN(TestPhonePage)
#include "tst_phonepage.moc"
