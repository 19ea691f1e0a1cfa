#pragma once

#include "Platform/Foundation/AttributedString.h"

#include <QString>
#include <QUrl>

// Link texts and plain appends of attributed strings.
namespace NSMutableAttributedStringAdditions {

// The text, linked over its whole length to the URL's absolute string and underlined once.
platform::AttributedString attributedStringWithURL(const QString &text, const QUrl &url);
// Appends the text without attributes.
void appendString(platform::AttributedString &receiver, const QString &text);

} // namespace NSMutableAttributedStringAdditions
