#pragma once

#include <QString>

// Key-path edits on plain strings.
namespace HVKitKeyPathAdditions {

// The key path without its first dot-separated component ("a.b.c" gives "b.c"); a null string
// when nothing remains ("a", the empty text).
QString stringByDeletingFirstKeyPathComponent(const QString &keyPath);

} // namespace HVKitKeyPathAdditions
