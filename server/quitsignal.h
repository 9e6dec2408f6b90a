#pragma once
// Ends the event loop cleanly on SIGTERM or SIGINT.

class QCoreApplication;

void QuitOnSignals(QCoreApplication& app);
