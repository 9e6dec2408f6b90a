#pragma once
// Operating-system services the updater needs. It is a library of its own so
// that the updater links nothing of the note program; one implementation per
// operating system is compiled and callers never test the system themselves.

#include <QString>
#include <QtGlobal>

namespace UpdPlatform {

// The system's default language identifier (2052 Simplified Chinese, 1033 US
// English, ...).
int SystemDefaultLangId();

// The user's temporary folder, without a trailing separator.
QString TempPath();

// Starts `program` again, without arguments, with administrator rights. False
// with a readable reason in `error` when the start could not be handed over.
bool RunAsAdmin(const QString& program, QString* error);

// Removes a folder and everything in it, to the trash where the system has one.
// True when the folder is gone (or never existed).
bool DeleteFolder(const QString& path);

// The program file a running process was started from; empty when the process
// does not exist or cannot be looked at.
QString ProcessExecutable(quint32 pid);
// Asks a process to end. False when it could not be told.
bool TerminateProcess(quint32 pid);
// True while the process exists and has not ended.
bool IsProcessRunning(quint32 pid);

// Opens a file as the desktop would: a program is started, any other file is
// handed to its default application.
bool ShellOpen(const QString& fileName);

} // namespace UpdPlatform
