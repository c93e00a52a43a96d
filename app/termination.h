#pragma once
// A request to end the program (SIGTERM, as the updater sends before it
// replaces the program's files) closes the main window as its exit command
// does, so its windows close and nothing is left half-written.

class QWidget;

// From now on SIGTERM closes window (on the event loop, not in the signal
// handler). Once the window is gone the request is ignored.
void CloseOnTerminationRequest(QWidget* window);
