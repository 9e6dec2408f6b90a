#pragma once
#include <QByteArray>
#include <QString>

namespace Platform::Detail {

// Key material for protecting secrets of this user on this computer: a random
// key kept outside the data folder (mode 0600), mixed with the machine id.
// Empty when no key can be read or made.
QByteArray UserSecretKey();

QString Encrypt(const QByteArray& key, const QByteArray& plain);
bool Decrypt(const QByteArray& key, const QString& text, QByteArray* plain);

} // namespace Platform::Detail
