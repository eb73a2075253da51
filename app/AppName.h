#pragma once
#include <QString>

// The application name taken from the absolute path of the executable.
QString ApplicationNameFromPath(const QString& path);
