#pragma once

#include <QString>
#include <QStringList>

// The phone's pages in the operator's language. Their texts stand in the HTML between ⟦ and ⟧,
// in Russian, their own language; each is replaced with its translation (context "PhonePage")
// when the page is loaded. The same texts are listed here, so that lupdate finds them and the
// build's translation check covers them.
class PhonePage
{
public:
    // The page `name` (phone.html, pair.html) from the remote's resources as it is written, with
    // the head both pages share (head.html) in place of its {{HEAD}} line.
    static QString source(const QString &name);
    // The same in the operator's language.
    static QString load(const QString &name) { return translated(source(name)); }

    // `html` with every marked text translated and the marks gone.
    static QString translated(const QString &html);

    // The texts the pages may mark.
    static QStringList texts();

    // The marked texts of `html`.
    static QStringList marked(const QString &html);
};
