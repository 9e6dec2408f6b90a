#pragma once
// The small web pages the service shows: plain HTML with inline styles.

#include "serverstore.h"

#include <QByteArray>
#include <QString>

QByteArray HomePage();
QByteArray ForgotPasswordPage();
QByteArray PortableVersionPage();
QByteArray QrDownloadPage(const QString& userId);
QByteArray HistoryPage(const QString& noteId, const QVector<THistoryEntry>& entries);
QByteArray MessagePage(const QString& title, const QString& text);
