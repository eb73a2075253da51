#pragma once
#include <QString>
// The download page on the maker's web server.
QString DownloadPageAddress();
