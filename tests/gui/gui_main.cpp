// In-process tests of the program on the offscreen platform. One Qt
// application for the whole run; every test gets a fresh application object
// and a fresh preferences folder, and never leaves the process: the default
// browser and the message box are replaced by recorders.
#include "gui_support.h"

#include "desktop/Application.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery at build time) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  // The program claims its name in the runtime folder: test processes that
  // run side by side must not find each other there.
  QDir().mkdir(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", home.filePath("runtime").toUtf8());
  // The offscreen platform with the screens the tests expect (one of them
  // at twice the scale), however the tests were started.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUILLON_SOURCE_DIR "/tests/gui/screens.json");
  // A camera and a microphone of the engine's own, so that a page's request
  // for them reaches the program as on a machine that has them.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          "--disable-gpu --disable-background-networking --use-fake-device-for-media-stream");
  desktop::Application::PrepareProcess();
  QApplication qt(argc, argv);
  desktop::Application::SelectRenderer();
  return RUN_ALL_TESTS();
}
