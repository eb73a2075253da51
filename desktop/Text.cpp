/*
 * Implements the shared text helpers: 1-based case-insensitive search, splitting, reading a
 * leading number, trimming, and a UTF-8 codec for arbitrary bytes. Decode maps each byte that
 * ValidSequence rejects to U+DC00 plus that byte. Encode turns each unpaired U+DC80..U+DCFF back
 * into that byte and encodes everything else as UTF-8, so Encode gives back the bytes Decode was
 * given.
 */
#include "desktop/Text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace desktop::text {

int InStr(const QString& source, const QString& find, int start) {
  // A start below 1 counts as 1; InStr("abcabc", "C", 4) searches from index 3, finds index 5 and
  // returns 6.
  if (start < 1) start = 1;
  const qsizetype at = source.indexOf(find, start - 1, Qt::CaseInsensitive);
  return at < 0 ? 0 : int(at) + 1;
}

bool Equals(const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) == 0; }

QStringList Split(const QString& source, const QString& separator) {
  if (separator.isEmpty()) return {source};
  return source.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

double Val(const QString& source) {
  const std::string s = source.toStdString();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  const size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // "-.e5" has no digits and gives 0; "12abc" stops at the letter and gives 12.
  if (digits == 0) return 0.0;
  // The exponent counts only when a digit follows it: "3e" and "3e+" leave i before the 'e' and
  // give 3.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      i = j;
    }
  }
  // Only the scanned prefix reaches strtod, so it cannot read forms outside the grammar above,
  // such as hex or "inf".
  const double v = std::strtod(s.substr(begin, i - begin).c_str(), nullptr);
  // An overflow such as "1e999" gives infinity, which is turned into 0.
  return std::isfinite(v) ? v : 0.0;
}

QString Trim(const QString& source) { return source.trimmed(); }

namespace {
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there does
// not start one.
int ValidSequence(const QByteArray& b, qsizetype i) {
  const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  int len = 0;
  // The bounds on the second byte reject overlong forms (E0, F0) and values past U+10FFFF (F4);
  // C0, C1 and F5..FF start nothing.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) len = 3, lo = 0xA0;
  else if (c == 0xED) len = 3, hi = 0x9F;  // no encoded surrogates
  else if (c >= 0xE1 && c <= 0xEF) len = 3;
  else if (c == 0xF0) len = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) len = 4, hi = 0x8F;
  else return 0;
  // A sequence cut off by the end of the data is rejected, so each of its bytes is escaped on its
  // own.
  if (i + len > b.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (int k = 2; k < len; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return len;
}
}  // namespace

QString Decode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  qsizetype i = 0;
  while (i < bytes.size()) {
    const int len = ValidSequence(bytes, i);
    if (len == 0) {
      // Bytes below 0x80 are always valid, so escapes fall in U+DC80..U+DCFF; for example, byte
      // 0x9F becomes U+DC9F.
      out.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i]))));
      ++i;
    } else {
      out.append(QString::fromUtf8(bytes.constData() + i, len));
      i += len;
    }
  }
  return out;
}

QByteArray Encode(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  qsizetype runStart = 0;
  const auto flush = [&](qsizetype end) {
    // Each run of ordinary text between escapes is encoded with a single toUtf8 call.
    if (end > runStart) out.append(text.mid(runStart, end - runStart).toUtf8());
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    const bool lowSurrogate = u >= 0xDC80 && u <= 0xDCFF;
    // A low surrogate after a high one is half of a real character, so it stays in the run.
    const bool paired = i > 0 && text[i - 1].isHighSurrogate();
    if (lowSurrogate && !paired) {
      flush(i);
      out.append(char(u - kEscapeBase));
      runStart = i + 1;
    }
  }
  flush(text.size());
  return out;
}

}  // namespace desktop::text
