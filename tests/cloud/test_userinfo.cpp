// "My Account": the name as typed and a QR code that a real decoder reads
// back to exactly the account text.

#include "accountfixture.h"
#include "common/testmain.h"

#include "cloud/fmlogout.h"
#include "cloud/fmuserinfo.h"
#include "cloud/qrcodeimage.h"
#include "cloud/servicerequests.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>

using namespace AccountTest;

namespace {

// What zbar reads from a picture: the symbol's bytes, exactly.
QByteArray Decode(const QImage& image, QString* error) {
    const QString zbar = QStringLiteral(PIMO_ZBARIMG);
    if (zbar.isEmpty()) {
        *error = "zbarimg is not installed (scripts/deps.sh installs zbar-tools)";
        return {};
    }
    // The temporary directory and the PNG in it are removed when dir goes out of scope, which
    // happens only after zbarimg has finished reading the file.
    QTemporaryDir dir;
    const QString file = dir.filePath("qr.png");
    if (!image.save(file)) {
        *error = "cannot save the picture";
        return {};
    }
    QProcess p;
    // --raw prints only the symbol's data and -q suppresses zbar's status lines. -Sbinary asks
    // zbar to pass the bytes through without charset conversion, so a UTF-8 name comes back byte
    // for byte.
    p.start(zbar, {"--raw", "-q", "-Sbinary", file});
    // A timeout after 30 seconds and a nonzero exit are both treated as "no code". zbar's stderr
    // is kept in the message so the failure explains itself.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *error = "zbarimg found no code: " + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QByteArray out = p.readAllStandardOutput();
    // Only one trailing newline is removed: the one zbarimg writes after each symbol.
    if (out.endsWith('\n')) out.chop(1);
    return out;
}

// The smallest version whose 8-bit capacity at level L holds `bytes`.
int ByteModeVersion(int bytes) {
    // Index v holds the capacity of version v + 1. For example, 60 bytes exceed 53 at index 2 but
    // fit 78 at index 3, so the result is version 4.
    static const int capacity[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};
    for (int v = 0; v < 10; ++v)
        if (bytes <= capacity[v]) return v + 1;
    // Past the ten listed versions the bound becomes 40, so the caller's upper limit is no longer
    // tight.
    return 40;
}

// One module of the symbol: dark or light, read from the centre of its
// 3 x 3 pixels behind the quiet zone.
bool Dark(const QImage& img, int x, int y) {
    // Module x starts QrQuietZoneModules modules in, and the +1 moves to the middle pixel of its 3
    // pixel block. With 2 quiet modules and 3 pixels per module, module (0, 0) is read at pixel
    // (7, 7).
    const int px = (x + QrQuietZoneModules) * QrPixelsPerModule + 1;
    const int py = (y + QrQuietZoneModules) * QrPixelsPerModule + 1;
    // Any gray value below half brightness counts as dark.
    return qGray(img.pixel(px, py)) < 128;
}

// The error-correction level written in the symbol's format information
// beside its top-left finder: 1 = L, 0 = M, 3 = Q, 2 = H.
int ErrorCorrectionLevel(const QImage& img) {
    int bits = 0;
    // Each call shifts the bits read so far left and appends one, so the first module read ends up
    // as the highest bit.
    auto take = [&](int x, int y) { bits = (bits << 1) | (Dark(img, x, y) ? 1 : 0); };
    // The reads go along row 8, skipping column 6, then up column 8, skipping row 6: 6 + 2 + 1 + 6
    // = 15 bits in all.
    for (int i = 0; i < 6; ++i)
        take(i, 8);
    take(7, 8);
    take(8, 8);
    take(8, 7);
    for (int j = 5; j >= 0; --j)
        take(8, j);
    // After the XOR, the two highest of the 15 bits hold the level, using the mapping given above.
    return ((bits ^ 0x5412) >> 13) & 3;
}

} // namespace

// init builds a fresh fixture for every test function and data row, and cleanup drops it, so
// accounts and options never carry over from one row to the next.
class TestUserInfo : public QObject {
    Q_OBJECT
    std::unique_ptr<TNoteFixture> F;

private slots:
    void init() {
        F = std::make_unique<TNoteFixture>();
        TAddresses a;
        // The port is kept so that the buttons test can expect the forgot-password address built
        // on exactly this base.
        a.Maker = "http://maker.example.org:8080";
        F->Options.SetService(Settings(a));
    }
    void cleanup() { F.reset(); }

    void qrCodeReadsBackAsTheAccountText_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");
        // Even when signed out, all three keys are still encoded, each with an empty value.
        QTest::newRow("signed out") << ""
                                    << ""
                                    << "";
        // The surrounding blanks must reach both the label and the code untrimmed.
        QTest::newRow("name as typed, with blanks")
            << "12345"
            << "  alice@example.org " << PasswordDigest("opensesame");
        QTest::newRow("non-ASCII name")
            << "987654" << QString::fromUtf8("李雷@例子.中国") << PasswordDigest("x");
        // The id is the largest 32-bit int, and the 62-character name pushes the data past the
        // smallest symbol versions.
        QTest::newRow("long name")
            << "2147483647" << QString("n").repeated(50) + "@example.org" << PasswordDigest("long");
    }
    void qrCodeReadsBackAsTheAccountText() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, pass);
        F->Options.SetAccount({id, name, pass});
        auto* dlg = new TFmUserInfo;
        dlg->show();
        QCOMPARE(dlg->CurrentUserLabel()->text(), name);
        // The picture on the screen, not what was handed to the encoder.
        const QImage shown = dlg->QrCodeLabel()->pixmap().toImage();
        QVERIFY(!shown.isNull());
        QString error;
        const QByteArray decoded = Decode(shown, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The keys appear in this fixed order, joined by '&'. A non-ASCII name is compared as
        // UTF-8 bytes, matching what zbar returns under -Sbinary.
        const QByteArray expected =
            ("USERID=" + id + "&USERNAME=" + name + "&PASSWORD=" + pass).toUtf8();
        QCOMPARE(decoded, expected);

        // 3 pixels per module, 2 modules of quiet zone, no larger than needed
        // for 8-bit data, error correction L.
        QCOMPARE(shown.width(), shown.height());
        QCOMPARE(shown.width() % QrPixelsPerModule, 0);
        // The width counts pixels, including the quiet zone on both sides. For example, 75 pixels
        // give 25 modules, and 25 − 4 leaves a 21-module symbol.
        const int modules = shown.width() / QrPixelsPerModule - 2 * QrQuietZoneModules;
        QCOMPARE((modules - 17) % 4, 0);
        // Each version adds 4 modules to 17, so 21 modules give (21 − 17) / 4 = version 1.
        const int version = (modules - 17) / 4;
        // The upper bound checks that the encoder chose no larger symbol than level L byte mode
        // needs for this many bytes.
        QVERIFY2(version >= 1 && version <= ByteModeVersion(expected.size()),
                 qPrintable(QString::number(version)));
        // The top, left and bottom quiet bands, each QrQuietZoneModules modules deep, must be pure
        // white.
        for (int i = 0; i < shown.width(); ++i)
            for (int q = 0; q < QrQuietZoneModules * QrPixelsPerModule; ++q) {
                QCOMPARE(shown.pixel(i, q), qRgb(255, 255, 255));
                QCOMPARE(shown.pixel(q, i), qRgb(255, 255, 255));
                QCOMPARE(shown.pixel(i, shown.height() - 1 - q), qRgb(255, 255, 255));
            }
        // The top row of the finder pattern is 7 modules wide and lies directly inside the quiet
        // zone. Every one of its pixels must be pure black.
        for (int i = 0; i < 7 * QrPixelsPerModule; ++i) // finder pattern's top row
            QCOMPARE(shown.pixel(QrQuietZoneModules * QrPixelsPerModule + i,
                                 QrQuietZoneModules * QrPixelsPerModule),
                     qRgb(0, 0, 0));
        // A value of 1 is level L under the mapping in ErrorCorrectionLevel.
        QCOMPARE(ErrorCorrectionLevel(shown), 1);
        // A depth of at least 24 bits is what lets the exact qRgb comparisons above hold for black
        // and white.
        QCOMPARE(shown.depth() >= 24, true);
        delete dlg;
    }

    void lineBreaksLeaveTheText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inText");
        // Each CR LF pair is dropped from the name in the account text. A lone LF, and LF followed
        // by CR, stay exactly as typed.
        QTest::newRow("CR LF pair") << "a\r\nb"
                                    << "ab";
        QTest::newRow("two pairs") << "\r\na\r\n"
                                   << "a";
        QTest::newRow("lone LF stays") << "a\nb"
                                       << "a\nb";
        QTest::newRow("LF CR is no pair") << "a\n\rb"
                                          << "a\n\rb";
    }
    void lineBreaksLeaveTheText() {
        QFETCH(QString, name);
        QFETCH(QString, inText);
        // AccountQrText is checked directly here, without building a dialog.
        QCOMPARE(AccountQrText("1", name, "d"), "USERID=1&USERNAME=" + inText + "&PASSWORD=d");
    }

    void nameSitsRightOfItsTitle() {
        F->Options.SetAccount({"5", "x@example.org", "d"});
        // Each language is loaded into the fixture before its dialog is created. The new dialog's
        // title and button text must then match that language's strings.
        for (const char* language : {"English", "Chinese"}) {
            QVERIFY(LoadLanguage(&F->Language, PimoTest::SourceDir() + "/", language));
            TFmUserInfo* dlg = new TFmUserInfo;
            dlg->show();
            QCOMPARE(dlg->windowTitle(), F->Language.FmUserInfoCaption());
            QCOMPARE(dlg->CloseButton()->text(), F->Language.OthersbtnOK_Caption());
            const QRect title = dlg->CurrentUserTitle()->geometry();
            const QRect name = dlg->CurrentUserLabel()->geometry();
            // QRect::right() is left + width − 1, so right() + 1 is the first pixel after the
            // title. The name must start 10 pixels further on.
            QCOMPARE(name.left(), title.right() + 1 + 10);
            // The name is drawn in a colour whose red component is above 150.
            QCOMPARE(dlg->CurrentUserLabel()->palette().color(QPalette::WindowText).red() > 150,
                     true);
            delete dlg;
        }
    }

    void openDialogKeepsTheOldNameAfterSignOut() {
        F->Options.SetAccount({"5", "old@example.org", PasswordDigest("p")});
        auto* first = new TFmUserInfo;
        first->show();
        QPointer<TFmUserInfo> second = new TFmUserInfo;
        second->show();
        // Sign out from the second: it closes and is gone.
        MsgBox::SetNextDialogHandler([](QDialog* d) {
            MsgBox::SetNextAnswer(QMessageBox::Ok);
            static_cast<TFmLogout*>(d)->btnLogoutClick();
            return d->result();
        });
        second->btnLogoutClick();
        // Signing out clears the stored user id.
        QVERIFY(F->Options.configUserID().isEmpty());
        // The second dialog may still exist, but hidden, until its deferred deletion runs.
        QVERIFY(second.isNull() || !second->isVisible());
        // Flush processes pending events, so the deferred deletion has run by the check below.
        TNoteFixture::Flush();
        QVERIFY(second.isNull());
        // A dialog opened before the sign-out is not refreshed and keeps showing the old name.
        QCOMPARE(first->CurrentUserLabel()->text(), QString("old@example.org"));
        delete first;
        // A dialog created after the sign-out shows no name.
        TFmUserInfo fresh;
        QCOMPARE(fresh.CurrentUserLabel()->text(), QString());
    }

    void cancelledSignOutKeepsTheDialog() {
        F->Options.SetAccount({"5", "stay@example.org", PasswordDigest("p")});
        QPointer<TFmUserInfo> dlg = new TFmUserInfo;
        dlg->show();
        // Rejecting the confirmation must leave both the account and the dialog as they were.
        MsgBox::SetNextDialogHandler([](QDialog* d) {
            d->reject();
            return d->result();
        });
        dlg->btnLogoutClick();
        QVERIFY(dlg && dlg->isVisible());
        QCOMPARE(F->Options.configUserID(), QString("5"));
        // The dialog does not delete itself on this path, so the test deletes it.
        delete dlg.data();
    }

    void buttons() {
        TUrlRecorder urls;
        QPointer<TFmUserInfo> dlg = new TFmUserInfo;
        dlg->show();
        dlg->ChangePassButton()->click();
        // The change-password button opens the maker address with /forgotpassword.php appended.
        QCOMPARE(urls.Opened, QStringList{"http://maker.example.org:8080/forgotpassword.php"});
        QVERIFY(dlg->CloseButton()->isDefault());
        dlg->CloseButton()->click();
        TNoteFixture::Flush();
        // Closing the dialog deletes it, once Flush has let the deferred deletion run.
        QVERIFY(dlg.isNull()); // destroyed when closed
    }

    // Return answers OK, not the first button of the row.
    void returnKeyCloses() {
        TUrlRecorder urls;
        QPointer<TFmUserInfo> dlg = new TFmUserInfo;
        dlg->show();
        dlg->activateWindow();
        // Key events go to the focused widget only once the window is active. The dialog itself is
        // used when nothing has focus.
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.data(),
                        Qt::Key_Return);
        TNoteFixture::Flush();
        // No address was opened, so Return did not press the change-password button.
        QCOMPARE(urls.Opened, QStringList());
        QVERIFY(dlg.isNull());
    }
};

PIMO_TEST_MAIN(TestUserInfo)
#include "test_userinfo.moc"
