#pragma once
// Text operations shared by the program: 1-based positions, splitting that
// keeps empty pieces, the number at the start of a text, and the file text
// encoding (UTF-8 that carries invalid bytes through unchanged).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace desktop::text {

// 1-based position of the first occurrence of `find` in `source` at or after
// the 1-based `start`; 0 when there is none. Letter case is ignored, as in the
// file names and markers it is used for.
int InStr(const QString& source, const QString& find, int start = 1);

// The pieces between the separators, empty pieces included; the whole text
// as one piece when the separator does not occur.
QStringList Split(const QString& source, const QString& separator);

// The decimal number that the text begins with (optional blanks, sign,
// digits, a decimal point, an exponent), 0 when it begins with none.
double Val(const QString& source);

// The one equality of texts the program compares: exact, letter case
// included (a password, an address typed by the user).
bool Equals(const QString& a, const QString& b);

// Leading and trailing white space removed.
QString Trim(const QString& source);

// Decodes file bytes as UTF-8; every byte that is not part of valid UTF-8 is
// kept as a lone surrogate U+DC80..U+DCFF so that Encode gives it back.
QString Decode(const QByteArray& bytes);
QByteArray Encode(const QString& text);

}  // namespace desktop::text
