#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A text template of the exchange writers, with placeholders "@key@" for a fixed list of keys.
//
// The text is split once into literal runs and placeholders, so that filling it again and again
// (once per point of a long track) never searches it again. Filling is one pass: what is put in
// is never searched for placeholders, so a name that holds "@author@" or "<" is written as the
// caller gave it. "@" signs that do not enclose one of the keys stay as they are.
class MRTextTemplate
{
public:
    // The part of a text from the first opening tag "<name>" to the following closing tag
    // "</name>" (each written plainly, without attributes or prefix); begin is -1 when either
    // tag is missing.
    struct Block
    {
        qsizetype begin = -1; // of the opening tag
        qsizetype end = -1;   // after the closing tag
        // The text between the tags, as it stands.
        QString content;

        bool isValid() const { return begin >= 0; }
    };

    MRTextTemplate() = default;
    MRTextTemplate(QStringView text, const QStringList &keys);

    // Appends the text with every "@keys[i]@" replaced by values[i]; a null value keeps its
    // placeholder as written. values holds one entry per key.
    void appendFilled(QString &out, const QList<QString> &values) const;
    QString filled(const QList<QString> &values) const;

    static Block blockNamed(QStringView text, const QString &name);

    // The text as XML character data or attribute value: "&", "<", ">" and '"' escaped, and
    // the characters XML cannot hold left out.
    static QString escaped(const QString &text);
    // The text without the characters XML cannot hold, not even as references (control
    // characters other than tab and line ends, U+FFFE, U+FFFF): one of them in a name would
    // make the whole file unreadable.
    static QString withoutForbiddenCharacters(const QString &text);
    // A name as the templates write it: "&" as "_", then escaped.
    static QString escapedName(const QString &name);
    // The first length UTF-16 units of the text, one fewer when the cut would split a
    // surrogate pair, so that a character outside the basic plane is never halved.
    static QString leftAtCharacterBoundary(const QString &text, qsizetype length);
    // The UTF-8 text of the resource of that name and type ("template-Course", "tcx") in the
    // first bundle that has it; a null text when none has.
    static QString resourceText(const QString &name, const QString &type);

private:
    struct Piece
    {
        QString literal;
        // The placeholder that follows the literal run; -1 for none.
        qsizetype key = -1;
    };

    QList<Piece> _pieces;
    QStringList _keys;
};
