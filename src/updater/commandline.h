#pragma once
// The updater's command line: the host program's display name first, "-show"
// anywhere, and "-p" followed by the process identifier of the host program.

#include <QString>
#include <QStringList>

struct TUpdateArgs {
    QString HostName;        // first argument after the program's own path
    bool ShowMode = false;   // report every outcome, show the window even for a silent package
    quint32 HostProcess = 0; // process to stop before files are replaced; 0 for none
};

// `args` as the program received them, its own path first.
TUpdateArgs ParseUpdateArgs(const QStringList& args);
