#pragma once
// Design-time value lists: property names with their values, applied in
// list order.
#include <QColor>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace desktop {

using PropertyList = std::vector<std::pair<QString, QVariant>>;

// Opaque colour from red, green, blue and transparency (0 = opaque).
inline QColor RGBA(int r, int g, int b, int transparency = 0) {
  return QColor(r, g, b, 255 - transparency);
}

}  // namespace desktop
