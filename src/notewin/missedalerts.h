#pragma once
// One-time reminders that came due while the program was not running.

// Opens, once, the alert window of every one-time reminder of the open notes
// whose moment passed since the program last ran, marked with the moment it
// was due, and records that every reminder up to now has been dealt with.
// The first start that keeps this record shows none.
void OpenMissedAlerts();
