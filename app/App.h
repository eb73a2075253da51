#pragma once
// The application object: the state the windows share, the application's
// open and close handlers, the preferences file and the menu commands.
#include "desktop/Application.h"
#include "desktop/Menus.h"

#include <QString>
#include <QStringList>
#include <QVector>

class App : public desktop::Application {
  Q_OBJECT
 public:
  App();
  void Constructor() {}

  void Event_Open() override;
  void Event_Close() override;
  void Event_SessionEnding() override;

  bool _EditAboutQuillon_Action();
  bool _HelpHelp_Action();
  bool _ToolsBlockpopupwindows_Action();
  bool _FileClose_Action();
  bool _menuPrefs_Action();

  // Shows theURL in the main window: its title, then its web view loads it.
  void toonURL();
  // The geometry line of the preferences file ("R" read, "W" write).
  void winpos(const QString& mode);
  // The preferences file ("R" read, "W" write, anything else only makes
  // sure the file exists).
  void Preferences(const QString& mode);
  // Whether the preferences file can keep a value so that it reads back as
  // the same value: one that begins (after blanks) with "#" or "win:" would
  // come back as a comment or as the geometry line.
  static bool Storable(const QString& value);
  static const QString kNotStorable;

  // Site data (cookies, storage, cache) is kept per application name.
  QString SiteDataKey() const override;

  QString theURL;
  bool wblock = false;
  QString theApp;
  QString thePASS;
  bool passOK = false;
  QStringList prefs;
  QVector<qint64> wincoords;
  bool wopen = false;
  qint64 msgOK = 0;

 private:
  // `prefs` holds the lines of the preferences file as it stands: set by a
  // read or a write that completed. Only then may a write replace the file.
  bool fileLinesHeld_ = false;
};

// The application object.
App& App();

// The "Block pop-up windows" item of the application's menu bar.
desktop::MenuItem* ToolsBlockpopupwindows();

// The file address the help page is opened with, from its absolute native
// path: "file:///" and forward slashes for a drive path; for a path that
// begins with "/", the escaped address of that file; else "file://" and
// every ":" turned into "/".
QString HelpAddress(const QString& nativePath);
