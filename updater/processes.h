#pragma once
// Ending other programs, waiting while the window keeps working, and the
// service that the server stage stops and starts.

#include <QString>

// File name of the main program in the program directory, ended before an
// update and started again after it: "Brimsoll", or the name given in the
// environment variable RENOVO_MAIN_PROGRAM (installations that rename it, tests).
QString MainProgramName();

// How long a program asked to end may take before it is killed.
inline constexpr int TerminationGrace = 10000;

// Ends every process whose executable is the file programFile (links
// resolved; a process whose file has since been replaced still counts), never
// the calling process: each is asked with SIGTERM, and what still runs after
// graceMilliseconds is killed. Events keep being processed while it waits.
// Returns how many were asked to end.
int KillProcess(const QString& programFile, int graceMilliseconds = TerminationGrace);

// Waits the given time while events keep being processed.
void Delay(int milliseconds);

// Stops or starts (action "stop" or "start") the server-side service through
// the system's service command; the outcome is not examined.
void ControlServerService(const QString& action);
