// The preferences file "qlon_<name>.ini": the address, the password and the
// main window's geometry line, among lines the program leaves alone.
#include "app/App.h"

#include "desktop/Files.h"
#include "desktop/Services.h"
#include "desktop/Text.h"

#include <cmath>
#include <limits>
#include <optional>

using desktop::text::Split;
using desktop::text::Trim;
using desktop::text::Val;

namespace {

const QString kHeader = QStringLiteral("# Quillon prefs");
const QString kWriteFailed = QStringLiteral("Preferencesfile could not be written.");
const QString kDefaultGeometry = QStringLiteral("win:0:45:960:640");

enum class LineKind { Blank, Comment, Geometry, Data };

LineKind Classify(const QString& line) {
  const QString trimmed = Trim(line);
  if (trimmed.isEmpty()) return LineKind::Blank;
  if (trimmed.startsWith(QLatin1Char('#'))) return LineKind::Comment;
  if (trimmed.left(4).toLower() == QLatin1String("win:")) return LineKind::Geometry;
  return LineKind::Data;
}

struct DataLine {
  QString value;  // field 1
  QString key;    // key field, trimmed and lower-cased
};

// The fields of a data line; nullopt for other kinds and for a data line
// without a key field.
std::optional<DataLine> ParseData(const QString& line) {
  if (Classify(line) != LineKind::Data) return std::nullopt;
  const QStringList fields = Split(Trim(line), QStringLiteral("\t"));
  if (fields.size() < 2) return std::nullopt;
  return DataLine{fields[0], Trim(fields[1]).toLower()};
}

// Puts `line` under `key`: over the first data line with that key, else in
// the first blank slot, else at the end.
void PlaceLine(QStringList& prefs, const QString& key, const QString& line) {
  for (QString& element : prefs) {
    const auto data = ParseData(element);
    if (data && data->key == key) {
      element = line;
      return;
    }
  }
  for (QString& element : prefs) {
    if (Trim(element).isEmpty()) {
      element = line;
      return;
    }
  }
  prefs.append(line);
}

// Takes every data line under `key` out of `prefs`: a value cleared in the
// program leaves no line behind that the next read would take up, the first
// or a later one. Each line leaves a blank slot, which is never written and
// which a line placed later may take.
void RemoveLines(QStringList& prefs, const QString& key) {
  for (QString& element : prefs) {
    const auto data = ParseData(element);
    if (data && data->key == key) element.clear();
  }
}

// A value goes into one field of one line: a tab or a line end inside it
// would split or re-key the line, so each becomes a blank.
QString FieldValue(const QString& value) {
  QString field = Trim(value);
  for (QChar& c : field)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
  return field;
}

// The lines of a text. A line ends at CR LF, at CR and at LF alike, so a
// file edited on different systems keeps its lines apart; the text after the
// last line end is the last line (empty when the text ends with one).
QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  lines.append(text.mid(start));
  return lines;
}

qint64 Truncate(double value) {
  constexpr double kMax = double(std::numeric_limits<qint64>::max());
  if (!std::isfinite(value)) return 0;
  if (value >= kMax) return std::numeric_limits<qint64>::max();
  if (value <= -kMax) return std::numeric_limits<qint64>::min();
  return qint64(std::trunc(value));
}

}  // namespace

const QString App::kNotStorable =
    QStringLiteral("An address or password that begins with \"#\" or \"win:\" cannot be stored.");

bool App::Storable(const QString& value) {
  const LineKind kind = Classify(value);
  return kind != LineKind::Comment && kind != LineKind::Geometry;
}

void App::Preferences(const QString& mode) {
  const desktop::FolderItem file =
      desktop::SpecialFolder::Preferences().Child(QStringLiteral("qlon_") + theApp.toLower() + QStringLiteral(".ini"));

  const QString addressKey = theApp.toLower() + QStringLiteral(";");
  const QString passwordKey = theApp.toLower() + QStringLiteral(":password");

  const bool existed = file.Exists();
  bool available = true;
  if (!existed) {
    auto out = file.CreateTextFile();
    if (out) out->WriteLine(kHeader);
    available = out && out->Close();
  }

  if (mode == QLatin1String("R")) {
    fileLinesHeld_ = false;
    auto in = available ? file.OpenAsTextFile() : nullptr;
    if (!in) {
      // Nothing can be read: the program goes on with what it holds (the
      // application name as address), the lines of a new file and the
      // default geometry.
      prefs = SplitLines(kHeader + QLatin1Char('\n'));
      winpos(mode);
      return;
    }
    const QString text = in->ReadAll();
    in->Close();

    prefs = SplitLines(text);
    fileLinesHeld_ = true;

    bool addressFound = false;
    bool passwordFound = false;
    for (const QString& element : prefs) {
      const auto data = ParseData(element);
      if (!data) continue;
      if (!addressFound && data->key == addressKey) {
        // The address keeps its letter case: paths and queries depend on it.
        theURL = Trim(data->value);
        addressFound = true;
      }
      if (!passwordFound && data->key == passwordKey) {
        thePASS = data->value;
        passwordFound = true;
      }
      if (addressFound && passwordFound) break;
    }
    winpos(mode);
  } else if (mode == QLatin1String("W")) {
    // An address that is the application name, or none, and an empty
    // password are kept as no line at all: the next start then reads what a
    // first start does. An empty address would be written as a line that
    // begins with the tab, which reads back as no address line.
    const QString address = FieldValue(theURL);
    if (address.isEmpty() || desktop::text::Equals(address, theApp))
      RemoveLines(prefs, addressKey);
    else
      PlaceLine(prefs, addressKey, address + QStringLiteral("\t") + theApp + QStringLiteral(";"));

    const QString password = FieldValue(thePASS);
    if (password.isEmpty())
      RemoveLines(prefs, passwordKey);
    else
      PlaceLine(prefs, passwordKey, password + QStringLiteral("\t") + theApp + QStringLiteral(":password"));
    winpos(mode);

    // A file whose lines were not read is never written over: rewriting it
    // from `prefs` would lose them. A file that was missing has none.
    auto out = fileLinesHeld_ || !existed ? file.CreateTextFile() : nullptr;
    if (!out) {
      desktop::MessageDialog::Show(kWriteFailed);
      return;
    }
    for (const QString& element : prefs)
      if (!Trim(element).isEmpty()) out->WriteLine(element);
    if (out->Close()) fileLinesHeld_ = true;
    else desktop::MessageDialog::Show(kWriteFailed);
  }
}

void App::winpos(const QString& mode) {
  qsizetype at = -1;
  for (qsizetype i = 0; i < prefs.size(); ++i) {
    if (prefs[i].left(4).toLower() == QLatin1String("win:")) {
      at = i;
      break;
    }
  }

  const auto lineFromCoords = [this] {
    return QStringLiteral("win:%1:%2:%3:%4").arg(wincoords[0]).arg(wincoords[1]).arg(wincoords[2]).arg(wincoords[3]);
  };

  if (at < 0) {
    if (wincoords.size() >= 4) {
      prefs.append(lineFromCoords());
    } else {
      // Fewer than four values are no geometry: the default takes their
      // place rather than following them.
      prefs.append(kDefaultGeometry);
      wincoords = {0, 45, 960, 640};
    }
    return;
  }

  if (mode == QLatin1String("R")) {
    wincoords.clear();
    QStringList parts = Split(prefs[at], QStringLiteral(":"));
    if (parts.size() < 5) parts = Split(kDefaultGeometry, QStringLiteral(":"));
    // Lower limits, compared before the value is cut to a whole number.
    const QString replacements[5] = {QString(), QStringLiteral("0"), QStringLiteral("45"), QStringLiteral("960"),
                                     QStringLiteral("640")};
    const double limits[5] = {0, 0, 45, 200, 200};
    for (int k = 1; k <= 4; ++k)
      if (Val(parts[k]) <= limits[k]) parts[k] = replacements[k];
    for (int k = 1; k <= 4; ++k) wincoords.append(Truncate(Val(parts[k])));
  } else if (mode == QLatin1String("W")) {
    // Only a completed read leaves fewer than four values; the line then
    // stays as it is.
    if (wincoords.size() >= 4) prefs[at] = lineFromCoords();
  }
}
