#pragma once
// The program's clock. Tests set a fixed moment so that time-dependent code
// (reminders) is checked at chosen instants.

#include <QDateTime>

namespace Clock {
QDateTime Now();
// A valid moment fixes the clock there; an invalid one returns to real time.
void SetNow(const QDateTime& fixed);
// Moves a fixed clock on by the given seconds.
void Advance(qint64 seconds);
} // namespace Clock
