/*
 * Tests the attachment helpers: the digest read back from a file on disk, the check that a note id
 * can be used as a file name, the mapping from id and kind to a path under a data folder, and
 * TVerifiedFileWriter. The writer takes a download as an HTTP sink and leaves the target file
 * untouched until Commit or CommitIfDigest; Discard, a digest mismatch or destruction without a
 * commit keeps the previous content and leaves no extra file behind. The download cases run each
 * server behaviour through THttpClient against a local test server.
 */
#include "common/testmain.h"

#include "cloud/attachments.h"
#include "cloud/httpclient.h"
#include "testhttpserver.h"

namespace {

// Content already on disk before a download; every failed case must end with exactly these bytes.
const QByteArray kGood = "the good recording";
const QByteArray kNew = "the new recording";

// Lower-case hex, the same form AttachmentDigest returns, so the upper-case row can show that the
// comparison is case-sensitive.
QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A missing file reads as a marker rather than as empty bytes, so a vanished target fails the
// comparison visibly.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Needed so TServerBehaviour can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TServerBehaviour)

class TestAttachments : public QObject {
    Q_OBJECT

private slots:
    void digest() {
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        f.close();
        // Pins the digest of the three written bytes to a fixed lower-case hex string.
        QCOMPARE(AttachmentDigest(path), QString("900150983cd24fb0d6963f7d28e17f72"));
        // A missing path and a folder both yield an empty digest rather than a failure.
        QCOMPARE(AttachmentDigest(dir.filePath("none")), QString());
        QCOMPARE(AttachmentDigest(dir.path()), QString()); // a folder is no file
    }

    // Ids of ASCII letters, digits and hyphens up to 100 characters pass; empty ids, path
    // separators, dots, spaces, non-ASCII letters and 101 characters fail.
    void noteIdsInFileNames_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("usable");
        QTest::newRow("guid") << "6B29FC40-CA47-1067-B31D-00DD010662DA" << true;
        QTest::newRow("digits") << "12345" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent folder") << "../config" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("dot") << "a.png" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("é") << false;
        QTest::newRow("longest") << QString(100, 'a') << true;
        QTest::newRow("too long") << QString(101, 'a') << false;
    }
    void noteIdsInFileNames() {
        QFETCH(QString, id);
        QFETCH(bool, usable);
        QCOMPARE(IsNoteIdUsableInFileName(id), usable);
        // AttachmentPath refuses every id the check refuses, so both must agree on each row.
        QCOMPARE(AttachmentPath("/data/", id, 1).isEmpty(), !usable);
    }

    void paths() {
        // Kind 1 maps to audio/<id> with no extension and kind 2 to handnote/<id>.png; a missing
        // trailing slash on the base is added, and kinds 0 and 3 give an empty path.
        QCOMPARE(AttachmentPath("/data/", "N-1", 1), QString("/data/audio/N-1"));
        QCOMPARE(AttachmentPath("/data", "N-1", 2), QString("/data/handnote/N-1.png"));
        QCOMPARE(AttachmentPath("/data/", "N-1", 0), QString());
        QCOMPARE(AttachmentPath("/data/", "N-1", 3), QString());
    }

    // A download lands in place only when it is whole and its digest is the
    // one the service reported; otherwise the good file stays.
    void verifiedDownload_data() {
        QTest::addColumn<TServerBehaviour>("behaviour");
        QTest::addColumn<QString>("expectedDigest");
        QTest::addColumn<QByteArray>("afterwards");
        QTest::newRow("digest matches")
            << TServerBehaviour::Reply(kNew, 200, "application/octet-stream") << Md5(kNew) << kNew;
        QTest::newRow("digest differs")
            << TServerBehaviour::Reply(kNew, 200, "application/octet-stream") << Md5(kGood)
            << kGood;
        QTest::newRow("upper-case digest never matches")
            << TServerBehaviour::Reply(kNew, 200, "application/octet-stream") << Md5(kNew).toUpper()
            << kGood;
        QTest::newRow("cut short") << TServerBehaviour::Fault(TServerBehaviour::CloseMidReply)
                                   << Md5("0123456789") << kGood;
        // The expected digest matches the body here, so only the failed status keeps the good
        // file.
        QTest::newRow("error page") << TServerBehaviour::Reply(kNew, 404) << Md5(kNew) << kGood;
    }
    void verifiedDownload() {
        QFETCH(TServerBehaviour, behaviour);
        QFETCH(QString, expectedDigest);
        QFETCH(QByteArray, afterwards);
        QTemporaryDir dir;
        const QString target = dir.filePath("N-1");
        {
            // The inner scope closes the file, so kGood is on disk before the download starts.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kGood);
        }
        TTestHttpServer server;
        QVERIFY(server.StartPlain());
        server.Route("/file", behaviour);

        // The writer must be open before Execute, since the client streams the body into it
        // through Sink.
        TVerifiedFileWriter writer(target);
        QVERIFY(writer.open());
        THttpRequest r;
        r.Url = server.BaseUrl() + "/file";
        r.Profile = THttpProfile::Service;
        r.Sink = &writer;
        THttpClient client{TServiceSettings()};
        const THttpReply reply = client.Execute(r);
        // While nothing is committed the good file is untouched.
        QCOMPARE(ReadFile(target), kGood);
        // Only an Ok reply is offered for commit; a cut-short or 404 reply is discarded whatever
        // the digest.
        if (reply.Ok())
            writer.CommitIfDigest(expectedDigest);
        else
            writer.Discard();
        QCOMPARE(ReadFile(target), afterwards);
        QCOMPARE(AttachmentDigest(target), Md5(afterwards));
        // Hidden files are listed too, so any leftover temporary file from the writer would fail
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"N-1"});
    }

    void writerWithoutCommitLeavesNothing() {
        QTemporaryDir dir;
        const QString target = dir.filePath("new.png");
        {
            // The writer is destroyed at the end of this scope without a commit, so nothing may
            // remain in the folder.
            TVerifiedFileWriter writer(target);
            QVERIFY(writer.open());
            // write reports the 7 bytes taken, and Digest covers the bytes written so far.
            QCOMPARE(writer.write("partial"), qint64(7));
            QCOMPARE(writer.Digest(), Md5("partial"));
        }
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        TVerifiedFileWriter unchecked(target);
        // Only a write-only open is accepted; read-write is refused.
        QVERIFY(!unchecked.open(QIODevice::ReadWrite));
        QVERIFY(unchecked.open());
        unchecked.write("whole");
        // Commit replaces the target without any digest check.
        QVERIFY(unchecked.Commit());
        QCOMPARE(ReadFile(target), QByteArray("whole"));

        // With no parent folder, open fails, and CommitIfDigest then returns false even for the
        // digest of empty data.
        TVerifiedFileWriter noFolder(dir.filePath("missing/x"));
        QVERIFY(!noFolder.open());
        QVERIFY(!noFolder.CommitIfDigest(Md5("")));
    }
};

PIMO_TEST_MAIN(TestAttachments)
#include "test_attachments.moc"
