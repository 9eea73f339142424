#include <QCoreApplication>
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
        QTest::newRow("remote") << "phone.html";
        QTest::newRow("pairing") << "pair.html";
    }

    void everyMarkedTextIsKnown()
    {
        QFETCH(QString, page);
        const QString html = PhonePage::source(page);
        // Each page is served with the head they share.
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=")));
        QVERIFY(!html.contains(QStringLiteral("{{HEAD}}")));
        QCOMPARE(html.count(QStringLiteral("<head>")), 1);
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
        const QString page = PhonePage::load(QStringLiteral("phone.html"));
        for (const char *text : {"<html lang=\"en\">", ">RESET<", ">STANDING START<", "Last starts", "\"connected\"",
                                 "\"not taken: no link\""})
            QVERIFY2(page.contains(QLatin1String(text)), text);
        QVERIFY(!page.contains(QStringLiteral("СБРОС")));
        QVERIFY(!page.contains(QStringLiteral("⟦")));
        // The pairing page too says the language it is served in.
        const QString pairing = PhonePage::load(QStringLiteral("pair.html"));
        QVERIFY(pairing.contains(QStringLiteral("<html lang=\"en\">")));
    }
};

QTEST_GUILESS_MAIN(TestPhonePage)
#include "tst_phonepage.moc"
