#pragma once
// The program start: process set-up, the application object with its
// version data and menu bar, the menu handlers, and the event loop.
#include <functional>
#include <memory>

class App;
namespace desktop {
class Picture;
}

// The program's entry; returns the process's exit code.
int ProgramStart(char* argv0);

// Steps of the start, before the event loop. `make` builds the application
// object (tests pass a subclass); nullptr makes a plain App.
void ProjectStartup(const std::function<class App*()>& make = nullptr);
void CreateApplicationObject(const std::function<class App*()>& make);
void RegisterMenuHandlers();
void DefaultWindowOpener();
// Releases the application object made by the start (end of the process,
// and between tests).
void ReleaseApplicationObject();

// The project pictures, built once from the files shipped with the program;
// nullptr while they cannot be built.
std::shared_ptr<desktop::Picture> qlon152();
std::shared_ptr<desktop::Picture> qlon064();

// Back to the state before the start: no application object, the pictures
// and the menu bar built anew on their next use, and the layer's hooks and
// overrides restored (tests, between cases in one process).
void ResetProgramState();
