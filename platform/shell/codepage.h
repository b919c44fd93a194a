// Code-page helpers shared inside the shell module.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace platform::shell {

bool IsSupportedCodePage(std::uint32_t cp);
// The length of the longest prefix of bytes[0, limit) that ends on a character boundary of the
// code page: a double-byte character (or UTF-8 sequence) cut by the limit is left out.
qsizetype CompleteCharsPrefix(const QByteArray& bytes, qsizetype limit, std::uint32_t cp);

}  // namespace platform::shell
