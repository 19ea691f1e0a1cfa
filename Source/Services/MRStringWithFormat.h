#pragma once

#include <QString>
#include <QVariantList>

// Fills a text of a strings table, written with the platform's format directives, with the
// arguments in order: "%@" takes any value as text, "%d", "%i", "%u" with the length modifiers
// "l", "ll", "z" and "q" take whole numbers, "%f", "%g" and "%e" with an optional precision
// ("%.1f") take floating-point numbers, "%%" is a percent sign. A positional directive ("%2$@")
// takes the argument of that number. The translations decide the order and the directives, so a
// directive without an argument stays empty and a directive the function does not know stays as
// it is rather than failing.
QString MRStringWithFormat(const QString &format, const QVariantList &arguments);
