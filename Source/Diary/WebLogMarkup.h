#pragma once

#include <QList>
#include <QString>

// Text operations of the diary's web log: escaping for the page and the feed, and filling a
// template's placeholders.
//
// Everything that reaches the page or the feed from the diary (comments, titles, route names,
// the web log's own title and description) is user text, and titles come from imported files:
// it is escaped, never taken as markup. Placeholders are filled in one pass, so a value that
// happens to contain a placeholder's text stays text.
namespace WebLogMarkup {

// The text with "&", "<", ">", '"' and "'" written as character references: safe as HTML or XML
// text and inside a quoted attribute of either.
QString escaped(const QString &text);

// A comment as HTML: escaped, with every line end as "<br />".
QString htmlForComment(const QString &comment);

// Whether the style sheet location may go into the page's link: an http or https address, or a
// relative reference without a scheme (another scheme could run script in the reader's browser).
bool isAcceptableStyleLocation(const QString &location);

// The text of a user-defaults setting; empty when it is unset or null.
QString settingText(const QString &key);

struct Placeholder
{
    QString name;
    QString value;
};

// The text with every occurrence of each placeholder's name replaced by its value, scanning the
// text once from left to right: inserted values are never scanned again. Where two names start
// at the same place, the earlier one in the list wins.
QString filled(const QString &text, const QList<Placeholder> &placeholders);

} // namespace WebLogMarkup
