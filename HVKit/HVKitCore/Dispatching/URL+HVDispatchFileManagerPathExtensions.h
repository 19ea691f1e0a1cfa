#pragma once

#include "Platform/Foundation/Date.h"

#include <QUrl>

#include <optional>

// File dates of a file URL, through its path (see String+HVDispatchFileManagerPathExtensions.h).
namespace HVDispatchFileManagerPathExtensions {

std::optional<platform::Date> fileModificationDate(const QUrl &url);
std::optional<platform::Date> fileCreationDate(const QUrl &url);

} // namespace HVDispatchFileManagerPathExtensions
