#include "app/UpdateCheck.h"
QString DownloadPageAddress() { return QStringLiteral("https://www.example.com/downloads/quillon/"); }
