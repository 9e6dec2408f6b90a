#pragma once
// The world of the account, feedback and page dialogs in tests: the note
// fixture's settings, texts and fake controller, service addresses pointing
// at a test server, and a recorder of page windows that would open.

#include "cloud/webdialog.h"
#include "core/servicesettings.h"
#include "notewin/notefixture.h"

#include <QDesktopServices>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>

namespace AccountTest {

// Service addresses as config.ini's [Service] section would give them.
struct TAddresses {
    QString NoteSite;
    QString SignOn;
    QString Maker;
    QString Ads;
    QString Cert;
    QString SupportEmail = QStringLiteral("help@example.org");
};

inline TServiceSettings Settings(const TAddresses& a) {
    QTemporaryDir dir;
    const QString path = dir.filePath("service.ini");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        QByteArray ini = "[Service]\n";
        auto line = [&ini](const char* key, const QString& value) {
            if (!value.isEmpty()) ini += QByteArray(key) + "=" + value.toUtf8() + "\n";
        };
        line("NoteSiteUrl", a.NoteSite);
        line("SignOnBaseUrl", a.SignOn);
        line("MakerSiteUrl", a.Maker);
        line("AdServiceUrl", a.Ads);
        line("CaCertificates", a.Cert);
        line("SupportEmail", a.SupportEmail);
        f.write(ini);
        f.close();
    }
    TServiceSettings s;
    s.LoadFromFile(path);
    return s;
}

// The fields of a form body as the service reads them (one decoding: "+"
// is a space), and the raw encoded values.
inline QMap<QString, QString> FormFields(const QByteArray& body, bool raw = false) {
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        if (!raw) {
            name.replace('+', ' ');
            value.replace('+', ' ');
            name = QByteArray::fromPercentEncoding(name);
            value = QByteArray::fromPercentEncoding(value);
        }
        out.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    return out;
}

// Records the page windows that show() would open, instead of opening them.
class TPageRecorder {
public:
    struct TShown {
        QPointer<TWebDialog> Dialog;
        QObject* Owner = nullptr;
        TWebPageRequest Request;
    };
    TPageRecorder() {
        TWebDialog::SetShowHook([this](TWebDialog* d, const TWebPageRequest& r) {
            Shown.append({d, d->parent(), r});
        });
    }
    ~TPageRecorder() {
        TWebDialog::SetShowHook({});
        for (const TShown& s : Shown)
            delete s.Dialog.data();
    }
    QList<TShown> Shown;
};

// Catches the addresses handed to the user's browser or mail program.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    TUrlRecorder() {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    ~TUrlRecorder() override {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QStringList Opened;

public slots:
    void Open(const QUrl& url) { Opened << url.toString(); }
};

} // namespace AccountTest
