#pragma once
// A request to end the program (SIGTERM, as the updater and administrators
// send it) ends it: every dialog, modal ones included, is dismissed as if
// cancelled (its unsaved input is discarded), nothing more is asked, every
// window closes and the event loops return. Should the program not get back
// to its event loop (a long statement that does not return), it ends anyway
// a few seconds after the request, without writing anything more; a second
// request ends it at once.

#include <chrono>

class QWidget;

// From now on SIGTERM ends the program whose main window is window (the work
// is done on the event loop, not in the signal handler). grace is how long the
// program has to end on its own before it is made to.
void EndOnTerminationRequest(QWidget* window, std::chrono::seconds grace = std::chrono::seconds(5));

// True once a termination request has been handled.
bool TerminationRequested();
