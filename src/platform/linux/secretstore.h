#pragma once
#include <QByteArray>
#include <QString>

namespace Platform::Detail {

// Key material for protecting secrets of this user on this computer: a random
// key kept outside the data folder (mode 0600 in a folder of mode 0700), mixed
// with the machine id. Empty, with the reason in `error`, when no key can be
// read or made. A key file that exists is never replaced: a new key would make
// every stored secret unreadable for good.
QByteArray UserSecretKey(QString* error = nullptr);

QString Encrypt(const QByteArray& key, const QByteArray& plain);
bool Decrypt(const QByteArray& key, const QString& text, QByteArray* plain);

} // namespace Platform::Detail
