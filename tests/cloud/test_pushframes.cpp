/*
 * Checks the push frame builders and parsers against byte layouts written out by hand. Every frame
 * is a 132-byte header followed by a fixed-size payload for its command, so the tests read each
 * count, text area and number at a fixed offset. Builders and parsers are tested in pairs, so
 * whatever the client sends also reads back. Further cases check that texts are cut to their areas
 * on character boundaries, that account ids become numbers, and that a received block maps to an
 * action from its first 12 bytes alone. Lying counts, cut blocks and random bytes must never make
 * a parser read outside its input or its areas.
 */
#include "common/testmain.h"

#include "cloud/pushframes.h"

#include <QRandomGenerator>

namespace {

const uint32_t kPass = 1346981199u; // "OMIP" in little-endian bytes
const QString kPcId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

QByteArray Zeros(int n) {
    return QByteArray(n, '\0');
}

// The 132 header bytes written out by hand from the frame layout.
QByteArray ExpectedHeader(const char* commandHex) {
    // Field order: pass, API version, command, three zero int32 (packet number and two spare),
    // device type, id length, then the 36 id bytes zero-padded to a 100-byte area. That gives
    // 4+4+4+12+4+4+36+64 = 132 bytes, with the id count at offset 28 and the id area at 32..131.
    return Hex("4f4d4950") /* pass */ + Hex("01000000") /* api version */ + Hex(commandHex) +
           Zeros(12) /* packet number, two spare */ + Hex("64000000") /* device type 100 */ +
           Hex("24000000") /* id length 36 */ + kPcId.toLatin1() + Zeros(64);
}

// Every count and number in a frame is a little-endian int32, so 12345 is written as 39 30 00 00.
QByteArray Int32(int32_t v) {
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, reinterpret_cast<uchar*>(b.data()));
    return b;
}

} // namespace

class TestPushFrames : public QObject {
    Q_OBJECT
private slots:
    void frameLayouts() {
        const QString digest = QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");
        // The login payload is the account number, the name length, the credential length, a
        // 100-byte name area and a 100-byte credential area: 12 + 5 + 95 + 32 + 68 = 212 bytes.
        const QByteArray login = BuildLoginFrame(kPass, kPcId, 12345, "alice", digest);
        QCOMPARE(login.size(), DataHeaderSize + LoginDataSize);
        QCOMPARE(login, ExpectedHeader("01000000") + Hex("39300000") + Hex("05000000") +
                            Hex("20000000") + QByteArray("alice") + Zeros(95) + digest.toLatin1() +
                            Zeros(68));

        const QString noteId = QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA");
        const QByteArray changed = BuildNoteChangedFrame(kPass, kPcId, "12345", noteId);
        QCOMPARE(changed.size(), DataHeaderSize + NoteChangedDataSize);
        // The note-changed payload is the account number, the id length and a 50-byte id area: 8 +
        // 36 + 14 = 58 bytes.
        QCOMPARE(changed, ExpectedHeader("0a000000") + Hex("39300000") + Hex("24000000") +
                              noteId.toLatin1() + Zeros(14));

        // After an all-notes upload the note id is absent; an account that is
        // not a number counts as 0.
        QCOMPARE(BuildNoteChangedFrame(kPass, kPcId, "x1", QString()),
                 ExpectedHeader("0a000000") + Zeros(58));

        // The keep-alive payload is four zero bytes and then the random value, with 9999 written
        // as 0f 27 00 00. The logout payload is the account number, 0 and 1.
        QCOMPARE(BuildKeepAliveFrame(kPass, kPcId, 9999),
                 ExpectedHeader("14000000") + Zeros(4) + Hex("0f270000"));
        QCOMPARE(BuildLogoutFrame(kPass, kPcId, "12345"),
                 ExpectedHeader("1e000000") + Hex("39300000") + Zeros(4) + Hex("01000000"));
    }

    void keepAliveRandomStaysInRange() {
        // The value is random, so many draws are needed before the 0..9999 bound means anything.
        for (int i = 0; i < 2000; ++i) {
            const int32_t r = KeepAliveRandom();
            QVERIFY2(r >= 0 && r <= 9999, qPrintable(QString::number(r)));
        }
    }

    // Texts longer than their area are cut to it, never written past it, and
    // never split inside a character.
    void overlongTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");     // in a 100-byte area
        QTest::addColumn<int>("noteCount"); // in the 50-byte note id area
        // The expected counts come from UTF-8 lengths. 60 é take 120 bytes, and both 100 and 50
        // fall between characters.
        QTest::newRow("fits") << QString(100, 'a') << 100 << 50;
        QTest::newRow("ascii too long") << QString(150, 'a') << 100 << 50;
        QTest::newRow("two-byte letters, even") << QString(60, QChar(0xE9)) << 100 << 50;
        // "a" plus 60 é puts each é at bytes 1-2, 3-4 and so on, so byte 100 is the second byte of
        // a pair. The cut falls back to 99, and in the 50-byte area to 49.
        QTest::newRow("two-byte letters, odd") << "a" + QString(60, QChar(0xE9)) << 99 << 49;
        // 40 three-byte characters take 120 bytes. Whole characters fit as 33 (99 bytes) and 16
        // (48 bytes).
        QTest::newRow("three-byte letters") << QString(40, QChar(0x4E2D)) << 99 << 48;
    }
    void overlongTexts() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, noteCount);
        const QByteArray utf8 = text.toUtf8();
        const QString digest(32, 'f');
        // The same text goes in as the device id and as the account name, so one row checks both
        // the header area and the payload area.
        const QByteArray frame = BuildLoginFrame(kPass, text, 1, text, digest);
        QCOMPARE(frame.size(), DataHeaderSize + LoginDataSize);

        // Device id in the header: count, bytes, then zeros up to the area end.
        QCOMPARE(frame.mid(28, 4), Int32(count));
        QCOMPARE(frame.mid(32, count), utf8.left(count));
        // The padding runs from the end of the text to the end of the 100-byte area, at offset
        // 132, with nothing written past it.
        QCOMPARE(frame.mid(32 + count, 100 - count), Zeros(100 - count));

        // Account name in the payload; the credential after it is intact.
        const QByteArray payload = frame.mid(DataHeaderSize);
        // The name length sits at payload offset 4, the name area at 12..111 and the credential at
        // 112.
        QCOMPARE(payload.mid(4, 4), Int32(count));
        QCOMPARE(payload.mid(12, count), utf8.left(count));
        QCOMPARE(payload.mid(12 + count, 100 - count), Zeros(100 - count));
        // The credential length and bytes are unchanged, which shows that cutting the name neither
        // shifts nor overwrites what follows.
        QCOMPARE(payload.mid(8, 4), Int32(32));
        QCOMPARE(payload.mid(112, 32), digest.toLatin1());

        const QByteArray changed =
            BuildNoteChangedFrame(kPass, kPcId, "1", text).mid(DataHeaderSize);
        QCOMPARE(changed.size(), NoteChangedDataSize);
        // The note id length sits at offset 4 and the id area at 8..57.
        QCOMPARE(changed.mid(4, 4), Int32(noteCount));
        QCOMPARE(changed.mid(8, noteCount), utf8.left(noteCount));
        QCOMPARE(changed.mid(8 + noteCount), Zeros(50 - noteCount));
    }

    void accountNumber_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("number");
        // Only a full decimal that fits in a signed 32-bit int converts, with a sign allowed.
        // Anything else, including 99999999999 (past 2^31), gives 0.
        QTest::newRow("decimal") << "12345" << 12345;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("trailing letters") << "12a" << 0;
        QTest::newRow("too large") << "99999999999" << 0;
        QTest::newRow("negative") << "-7" << -7;
    }
    void accountNumber() {
        QFETCH(QString, userId);
        QFETCH(int, number);
        QCOMPARE(AccountNumberFromUserId(userId), number);
    }

    void receivedBlocks_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("action");
        const auto ignore = int(TPushAction::Ignore);
        const auto changed = int(TPushAction::NotesChanged);
        const auto alive = int(TPushAction::KeepAlive);
        const QByteArray changedFrame = BuildNoteChangedFrame(kPass, kPcId, "1", "n");
        const QByteArray aliveFrame = BuildKeepAliveFrame(kPass, kPcId, 5);
        // Twelve bytes (pass, version, command) are enough to decide, and eleven are not. Only the
        // start of the block counts, so leading junk hides the frame after it, and of two frames
        // only the first decides.
        QTest::newRow("empty") << QByteArray() << ignore;
        QTest::newRow("11 bytes with the pass") << changedFrame.left(11) << ignore;
        QTest::newRow("12 bytes, notes changed") << changedFrame.left(12) << changed;
        QTest::newRow("keep-alive answer") << aliveFrame << alive;
        QTest::newRow("wrong pass") << BuildNoteChangedFrame(kPass + 1, kPcId, "1", "n") << ignore;
        QTest::newRow("login") << BuildLoginFrame(kPass, kPcId, 1, "a", "b") << ignore;
        QTest::newRow("logout") << BuildLogoutFrame(kPass, kPcId, "1") << ignore;
        // A hand-built 12-byte start with the right pass, version 1 and command 99, which no
        // action maps to.
        QTest::newRow("unknown command") << Hex("4f4d4950") + Int32(1) + Int32(99) << ignore;
        QTest::newRow("two frames: first counts") << changedFrame + aliveFrame << changed;
        QTest::newRow("two frames, other order") << aliveFrame + changedFrame << alive;
        QTest::newRow("junk then a frame") << QByteArray("hello") + changedFrame << ignore;
    }
    void receivedBlocks() {
        QFETCH(QByteArray, block);
        QFETCH(int, action);
        QCOMPARE(int(ParseReceivedBlock(block, kPass)), action);
    }

    // What the push server needs: every frame the client sends reads back.
    void framesReadBack() {
        // The account number -3 checks that the signed value survives the round trip.
        const QByteArray frame = BuildLoginFrame(kPass, kPcId, -3, "bob", "digest");
        TDataHeader h;
        QVERIFY(ParseDataHeader(frame, &h));
        QCOMPARE(h.CommandPass, kPass);
        QCOMPARE(h.Command, int32_t(cmdLogin));
        QCOMPARE(h.APIVersion, 1);
        QCOMPARE(h.DeviceType, 100);
        QCOMPARE(h.DeviceID, kPcId.toLatin1());
        TLoginData login;
        QVERIFY(ParseLoginData(frame.mid(DataHeaderSize), &login));
        QCOMPARE(login.UserId, -3);
        QCOMPARE(login.UserName, QByteArray("bob"));
        QCOMPARE(login.UserPass, QByteArray("digest"));

        TNoteChangedData changed;
        QVERIFY(ParseNoteChangedData(
            BuildNoteChangedFrame(kPass, kPcId, "8", "id-1").mid(DataHeaderSize), &changed));
        QCOMPARE(changed.UserId, 8);
        QCOMPARE(changed.NoteId, QByteArray("id-1"));
        TKeepAliveData alive;
        QVERIFY(
            ParseKeepAliveData(BuildKeepAliveFrame(kPass, kPcId, 77).mid(DataHeaderSize), &alive));
        QCOMPARE(alive.Random, 77);
        TLogoutData logout;
        QVERIFY(ParseLogoutData(BuildLogoutFrame(kPass, kPcId, "9").mid(DataHeaderSize), &logout));
        QCOMPARE(logout.UserId, 9);
        QCOMPARE(logout.Value1, 0);
        QCOMPARE(logout.Value2, 1);

        // Each parser refuses input one byte shorter than its fixed size: 131, 211, 57, 7 and 11
        // bytes.
        QVERIFY(!ParseDataHeader(frame.left(131), &h));
        QVERIFY(!ParseLoginData(frame.mid(DataHeaderSize, 211), &login));
        QVERIFY(!ParseNoteChangedData(QByteArray(57, '\0'), &changed));
        QVERIFY(!ParseKeepAliveData(QByteArray(7, '\0'), &alive));
        QVERIFY(!ParseLogoutData(QByteArray(11, '\0'), &logout));
    }

    // Counts in received frames are outside input: a lying count never reads
    // past its area.
    void lyingCountsStayInTheirArea() {
        QByteArray frame = BuildLoginFrame(kPass, kPcId, 1, "bob", "digest");
        // The device id count is set far past its area, the name count is set negative, and the
        // credential count is set to 1000.
        frame.replace(28, 4, Int32(0x7FFFFFFF));
        frame.replace(DataHeaderSize + 4, 4, Int32(-5));
        frame.replace(DataHeaderSize + 8, 4, Int32(1000));
        TDataHeader h;
        QVERIFY(ParseDataHeader(frame, &h));
        // Each lying count is clamped to its area. The device id becomes the full 100 bytes, the
        // negative name count gives an empty name, and the credential becomes its whole 100-byte
        // area.
        QCOMPARE(h.DeviceID, frame.mid(32, 100));
        TLoginData login;
        QVERIFY(ParseLoginData(frame.mid(DataHeaderSize), &login));
        QCOMPARE(login.UserName, QByteArray());
        QCOMPARE(login.UserPass, frame.mid(DataHeaderSize + 112, 100));
    }

    // Random and cut blocks: the parsers never crash and never read past
    // what they were given (the sanitizer build checks the latter).
    void randomBlocks() {
        // A fixed seed makes any failing block repeat from run to run.
        QRandomGenerator rng(20240601);
        const QByteArray valid = BuildLoginFrame(kPass, kPcId, 1, "bob", "digest");
        for (int i = 0; i < 5000; ++i) {
            QByteArray block;
            // Odd rounds take a prefix of a valid login frame with up to four random bytes
            // changed. Even rounds take up to 399 fully random bytes.
            if (i % 2) {
                block = valid.left(int(rng.bounded(valid.size() + 1)));
                for (int k = 0; k < 4 && !block.isEmpty(); ++k)
                    block[int(rng.bounded(block.size()))] = char(rng.bounded(256));
            } else {
                block.resize(int(rng.bounded(400)));
                for (char& c : block)
                    c = char(rng.bounded(256));
            }
            const TPushAction a = ParseReceivedBlock(block, kPass);
            // Below 12 bytes no command can be read, so the result is always Ignore.
            if (block.size() < 12) QCOMPARE(int(a), int(TPushAction::Ignore));
            TDataHeader h;
            if (ParseDataHeader(block, &h)) QVERIFY(h.DeviceID.size() <= DeviceIdAreaSize);
            TLoginData login;
            if (ParseLoginData(block.mid(DataHeaderSize), &login))
                QVERIFY(login.UserName.size() <= 100 && login.UserPass.size() <= 100);
            TNoteChangedData changed;
            if (ParseNoteChangedData(block, &changed)) QVERIFY(changed.NoteId.size() <= 50);
        }
    }
};

PIMO_TEST_MAIN(TestPushFrames)
#include "test_pushframes.moc"
