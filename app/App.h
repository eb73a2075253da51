#pragma once
// The application object: the state the windows share, the application's
// open and close handlers, the preferences file and the menu commands.
#include "desktop/Application.h"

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
