// The note service of pimo-server, spoken to as the note program speaks: the
// upload XML comes from the program's own NotesToXml and UrlEncode, and the
// download is read back with its XmlNodeToNoteItem.

#include "common/testmain.h"
#include "servertest.h"

#include "core/helpers.h"
#include "core/queryresult.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

// The 21 upload columns, in the same order as the values of NoteRow. Only notetype is ever left
// out, by NotesXml without a type.
const QStringList UploadColumns = {
    "id",          "mynote",      "form_x",      "form_y",    "form_w",     "form_h",
    "form_trans",  "fontcolor",   "fontsize",    "fontname",  "fontbold",   "alerttype",
    "alertvalue1", "alertvalue2", "alertvalue3", "istopmost", "autoheight", "bgcolorindex",
    "showaslist",  "filemd5",     "notetype"};

// The 22 elements of a download NOTEITEM, in the exact order the test expects. shownote is the
// only one with no upload column.
const QStringList DownloadTags = {
    "ID",           "MyNote",     "NoteType",   "FormTrans",   "FormW",       "FormH",
    "FormX",        "FormY",      "shownote",   "FontColor",   "FontSize",    "FontBold",
    "BGColorIndex", "FontName",   "AlertType",  "AlertValue1", "AlertValue2", "AlertValue3",
    "IsTopMost",    "AutoHeight", "ShowAsList", "FileMd5"};

// An account number together with the digest the service accepts for it.
struct TAccount {
    qint64 Id = 0;
    QString Digest;
};

// A note whose every value tells which version `v` it is.
QVector<QVariant> NoteRow(const QString& id, int v, const QString& text = QString()) {
    // Each value is shifted by v, so versions 0 and 1 differ in every member. For example v = 3
    // gives "text 3", 13, 23, 233, 113, 153, 0x112236, 12, "Font 3", 1, 4, "a1-3", and so on, and
    // notetype 0.
    return {id,
            text.isEmpty() ? QStringLiteral("text %1").arg(v) : text,
            10 + v,
            20 + v,
            230 + v,
            110 + v,
            150 + v,
            0x112233 + v,
            9 + v,
            QStringLiteral("Font %1").arg(v),
            v % 2,
            1 + v % 5,
            QStringLiteral("a1-%1").arg(v),
            QStringLiteral("a2-%1").arg(v),
            QStringLiteral("a3-%1").arg(v),
            v % 2,
            v % 2,
            v % 7,
            v % 7,
            QStringLiteral("md5-%1").arg(v),
            v % 3};
}

// The note as the program reads it back from the service.
TNoteItem Expected(const QVector<QVariant>& row) {
    // Maps row positions to members. filemd5 goes to VoiceMd5, and a row without a note-type
    // column gets NoteType 0. ShowNote is 1, as for a note that is not deleted.
    TNoteItem item;
    item.NoteID = row[0].toString();
    item.NNote = row[1].toString();
    item.FmX = row[2].toInt();
    item.FmY = row[3].toInt();
    item.FmW = row[4].toInt();
    item.FmH = row[5].toInt();
    item.FmTrans = row[6].toInt();
    item.FontColor = row[7].toInt();
    item.FontSize = row[8].toInt();
    item.FontName = row[9].toString();
    item.FontBold = row[10].toInt();
    item.AlertType = row[11].toInt();
    item.AlertValue1 = row[12].toString();
    item.AlertValue2 = row[13].toString();
    item.AlertValue3 = row[14].toString();
    item.IsTopMost = row[15].toInt();
    item.AutoHeight = row[16].toInt();
    item.BGColorIdx = row[17].toInt();
    item.ShowAsList = row[18].toInt();
    item.VoiceMd5 = row[19].toString();
    item.NoteType = row.size() > 20 ? row[20].toInt() : 0;
    item.ShowNote = 1;
    return item;
}

// Looks up a member by name; an unknown name gives an invalid QVariant. The hash is rebuilt on
// every call.
QVariant Member(const TNoteItem& n, const QString& name) {
    const QHash<QString, QVariant> members = {{"NNote", n.NNote},
                                              {"NoteType", n.NoteType},
                                              {"FmTrans", n.FmTrans},
                                              {"FmX", n.FmX},
                                              {"FmY", n.FmY},
                                              {"FmW", n.FmW},
                                              {"FmH", n.FmH},
                                              {"FontColor", n.FontColor},
                                              {"FontSize", n.FontSize},
                                              {"FontName", n.FontName},
                                              {"FontBold", n.FontBold},
                                              {"BGColorIdx", n.BGColorIdx},
                                              {"ShowNote", n.ShowNote},
                                              {"AlertType", n.AlertType},
                                              {"AlertValue1", n.AlertValue1},
                                              {"AlertValue2", n.AlertValue2},
                                              {"AlertValue3", n.AlertValue3},
                                              {"IsTopMost", n.IsTopMost},
                                              {"AutoHeight", n.AutoHeight},
                                              {"ShowAsList", n.ShowAsList},
                                              {"VoiceMd5", n.VoiceMd5}};
    return members.value(name);
}

// The 21 members that are compared. NoteID is left out, because notes are found by it.
const QStringList AllMembers = {
    "NNote",      "NoteType",   "FmTrans",     "FmX",         "FmY",         "FmW",
    "FmH",        "FontColor",  "FontSize",    "FontName",    "FontBold",    "BGColorIdx",
    "ShowNote",   "AlertType",  "AlertValue1", "AlertValue2", "AlertValue3", "IsTopMost",
    "AutoHeight", "ShowAsList", "VoiceMd5"};

// The members every upload field may change; positions, sizes, the note type
// and the attachment digest are never among them.
const QStringList Changeable = {"NNote",       "FmTrans",     "FontColor",   "FontSize",
                                "FontName",    "FontBold",    "BGColorIdx",  "AlertType",
                                "AlertValue1", "AlertValue2", "AlertValue3", "IsTopMost",
                                "AutoHeight",  "ShowAsList"};

} // namespace

class TestServerNotes : public QObject {
    Q_OBJECT

    std::unique_ptr<TServerProcess> FServer;
    // Counts the accounts made, so each address is new. Tests rebuild the address of the latest
    // account from it.
    int FAccounts = 0;

    TAccount NewAccount() {
        // The password is "pw-" followed by the address, so the digest can be rebuilt here without
        // storing the password.
        const QString email = QStringLiteral("notes%1@example.org").arg(++FAccounts);
        const QString out = FServer->RunCommand(
            {"add-account", "--email", email, "--password", QStringLiteral("pw-%1").arg(email)});
        // The account number is parsed from the command's output; output that is not a number
        // gives 0.
        return {out.trimmed().toLongLong(), Digest(QStringLiteral("pw-%1").arg(email))};
    }

    QString ServiceUrl(const QString& script) const {
        return FServer->NoteSiteUrl() + QStringLiteral("/api/ovo13/") + script;
    }

    // The upload body: notes XML, UTF-8, UrlEncode, then one nameless form line.
    static QByteArray UploadBody(const QByteArray& xml) {
        // The XML first goes through the program's UrlEncode, then FormEncode as a single nameless
        // field, so it is encoded twice.
        return FormEncode({{QString(), UrlEncode(xml).toLatin1()}});
    }

    static QByteArray NotesXml(const QVector<QVector<QVariant>>& rows, bool withType = true) {
        TQueryResult query;
        query.Open = true;
        // Without the type, the last column (notetype) is dropped, leaving 20. Each row is cut to
        // that width below.
        query.Columns = UploadColumns.mid(0, withType ? 21 : 20);
        for (const auto& row : rows)
            query.Rows.append(row.mid(0, query.Columns.size()));
        QString xml;
        NotesToXml(query, xml);
        return xml.toUtf8();
    }

    QByteArray PostUploadXml(const TAccount& a, const QByteArray& xml,
                             const std::optional<QString>& fields) {
        // The credentials and the computer id go in the query string; the body carries only the
        // notes.
        QString url = ServiceUrl(QStringLiteral("update_note.php?userid=%1&userpass=%2&pcid=%3")
                                     .arg(a.Id)
                                     .arg(a.Digest, QStringLiteral("PC-1")));
        // Without a field set, neither uploadfields nor os is sent.
        if (fields) url += QStringLiteral("&uploadfields=%1&os=Windows").arg(*fields);
        return HttpPost(QUrl(url), UploadBody(xml)).Body;
    }

    QByteArray Upload(const TAccount& a, const QVector<QVector<QVariant>>& rows,
                      TUploadFields fields = {}) {
        // An empty TUploadFields still becomes a string and is sent. The empty-set row of the
        // masked test shows it changes every changeable member.
        return PostUploadXml(a, NotesXml(rows), UploadFieldsToString(fields));
    }

    THttpResult GetNotesRaw(const TAccount& a) {
        // The credentials are sent twice, in the query and in the form body, under a computer id
        // other than the upload's.
        const QString query =
            QStringLiteral("userid=%1&userpass=%2&pcid=PC-2").arg(a.Id).arg(a.Digest);
        return HttpPost(QUrl(ServiceUrl(QStringLiteral("get_notes.php?") + query)),
                        FormEncode({{"userid", QByteArray::number(a.Id)},
                                    {"userpass", a.Digest.toLatin1()},
                                    {"pcid", "PC-2"}}));
    }

    THttpResult GetSingleRaw(const TAccount& a, const QString& id) {
        const QString query =
            QStringLiteral("userid=%1&userpass=%2&pcid=PC-2&noteid=%3").arg(a.Id).arg(a.Digest, id);
        return HttpPost(QUrl(ServiceUrl(QStringLiteral("get_single_note.php?") + query)),
                        FormEncode({{"userid", QByteArray::number(a.Id)},
                                    {"userpass", a.Digest.toLatin1()},
                                    {"pcid", "PC-2"},
                                    {"noteid", id.toLatin1()}}));
    }

    QByteArray Delete(const TAccount& a, const QString& id) {
        // The credentials go only in the form body; the URL has no query.
        return HttpPost(QUrl(ServiceUrl("del_note.php")),
                        FormEncode({{"nid", id.toLatin1()},
                                    {"userid", QByteArray::number(a.Id)},
                                    {"userpass", a.Digest.toLatin1()},
                                    {"username", "someone"}}))
            .Body;
    }

    // Reads a download reply as the program does; fails the test when its
    // shape is not NOTES / NOTEITEM.
    static QVector<TNoteItem> Items(const QByteArray& xml) {
        QVector<TNoteItem> items;
        QXmlStreamReader reader(xml);
        // A body such as "-2" has no NOTES root, so the list is empty and the test's size
        // comparison fails.
        if (!reader.readNextStartElement() || reader.name() != QLatin1String("NOTES")) {
            qWarning("download reply is not a NOTES document: %s", xml.left(200).constData());
            return items;
        }
        while (reader.readNextStartElement()) {
            // Other children of NOTES are skipped whole, so any unknown element is ignored.
            if (reader.name() == QLatin1String("NOTEITEM"))
                items.append(XmlNodeToNoteItem(reader));
            else
                reader.skipCurrentElement();
        }
        return items;
    }

    QVector<TNoteItem> Download(const TAccount& a) { return Items(GetNotesRaw(a).Body); }

    static std::optional<TNoteItem> Find(const QVector<TNoteItem>& items, const QString& id) {
        // Returns the first note with the id; a tombstone counts as found.
        for (const TNoteItem& item : items)
            if (item.NoteID == id) return item;
        return std::nullopt;
    }

    QByteArray History(const TAccount& a, const QString& id, int* status = nullptr) {
        // Built by hand, without FormEncode, so the digest and id are sent unescaped. The path is
        // at the note site's root, not under the service folder.
        const QByteArray body = "userid=" + QByteArray::number(a.Id) +
                                "&userpass=" + a.Digest.toLatin1() + "&noteid=" + id.toLatin1();
        const THttpResult r = HttpPost(QUrl(FServer->NoteSiteUrl() + "/update_his.php"), body);
        // Status is written only when the caller asks for it.
        if (status) *status = r.Status;
        return r.Body;
    }

private slots:
    void initTestCase() {
        FServer = std::make_unique<TServerProcess>();
        QVERIFY2(FServer->IsRunning(), qPrintable(FServer->ErrorText()));
    }

    void cleanupTestCase() { QVERIFY(FServer->Stop()); }

    void uploadAndDownloadKeepEveryValue() {
        const TAccount a = NewAccount();
        // Spaces, percent and plus signs, markup and non-ASCII letters survive
        // both encodings of the upload and the XML of the download.
        const QString text = QString::fromUtf8("50% + 1 <b>&amp;</b> ]]> été 便签\nline two");
        const auto row = NoteRow("A-1", 3, text);
        QCOMPARE(Upload(a, {row}), QByteArray("0"));

        const THttpResult reply = GetNotesRaw(a);
        QCOMPARE(reply.Status, 200);
        QVERIFY(reply.ContentType.startsWith("text/xml"));
        const QVector<TNoteItem> items = Items(reply.Body);
        QCOMPARE(items.size(), 1);
        // The whole item must match, so no member is lost or moved.
        QCOMPARE(items[0], Expected(row));
        QCOMPARE(items[0].NNote, text);
    }

    void downloadHasTheElementsTheProgramReads() {
        const TAccount a = NewAccount();
        QCOMPARE(Upload(a, {NoteRow("S-1", 1), NoteRow("S-2", 2)}), QByteArray("0"));
        // Deleting S-2 makes sure the download holds both kinds of entry.
        QCOMPARE(Delete(a, "S-2"), QByteArray("0"));

        QXmlStreamReader reader(GetNotesRaw(a).Body);
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name().toString(), QStringLiteral("NOTES"));
        QStringList ids;
        while (reader.readNextStartElement()) {
            QCOMPARE(reader.name().toString(), QStringLiteral("NOTEITEM"));
            QStringList tags;
            QHash<QString, QString> values;
            while (reader.readNextStartElement()) {
                tags << reader.name().toString();
                values.insert(tags.last(), reader.readElementText());
            }
            // The tag list must match exactly, in order and count.
            QCOMPARE(tags, DownloadTags);
            ids << values["ID"];
            // A live note carries shownote 1 and its text; a deleted one
            // shownote 0 and no text.
            QCOMPARE(values["shownote"], values["ID"] == "S-1" ? "1" : "0");
            QCOMPARE(values["MyNote"], values["ID"] == "S-1" ? "text 1" : "");
        }
        QVERIFY(!reader.hasError());
        // The tombstone is still listed, after the live note.
        QCOMPARE(ids, QStringList({"S-1", "S-2"}));
    }

    void maskedUploadChangesOnlyTheNamedFields_data() {
        // A null string means the upload that is sent on close: no uploadfields, no os parameter
        // and no notetype column.
        QTest::addColumn<QString>("fields"); // empty: no uploadfields at all
        QTest::addColumn<QStringList>("changed");
        auto row = [](const char* name, TUploadFields f, QStringList changed) {
            // Each row stores the string form of its field set, so the test sends exactly what the
            // program would.
            QTest::newRow(name) << UploadFieldsToString(f) << changed;
        };
        row("text", {utNote}, {"NNote"});
        row("colour", {utBgcolor}, {"BGColorIdx"});
        row("font name", {utFontName}, {"FontName"});
        row("font size", {utFontSize}, {"FontSize"});
        row("bold", {utFontBold}, {"FontBold"});
        row("transparency", {utTransparency}, {"FmTrans"});
        row("list", {utShowAsList}, {"ShowAsList"});
        // One reminder field covers the type and all three values.
        row("reminder", {utAlert}, {"AlertType", "AlertValue1", "AlertValue2", "AlertValue3"});
        row("top most", {utIsTopMost}, {"IsTopMost"});
        row("auto height", {utAutoHeight}, {"AutoHeight"});
        row("text colour", {utFontColor}, {"FontColor"});
        row("font dialog", {utFontName, utFontSize, utFontBold},
            {"FontName", "FontSize", "FontBold"});
        row("empty set: all fields", {}, Changeable);
        QTest::newRow("upload on close") << QString() << Changeable;
    }
    void maskedUploadChangesOnlyTheNamedFields() {
        QFETCH(QString, fields);
        QFETCH(QStringList, changed);
        const TAccount a = NewAccount();
        const auto before = NoteRow("M-1", 0);
        const auto after = NoteRow("M-1", 1);
        QCOMPARE(Upload(a, {before}), QByteArray("0"));
        const bool onClose = fields.isEmpty();
        // Uploads version 1 over version 0. On close the note-type column is missing, and NoteType
        // must still keep its old value because it is not changeable.
        QCOMPARE(PostUploadXml(a, NotesXml({after}, !onClose),
                               onClose ? std::nullopt : std::optional<QString>(fields)),
                 QByteArray("0"));

        const QVector<TNoteItem> items = Download(a);
        QCOMPARE(items.size(), 1);
        const TNoteItem old = Expected(before);
        const TNoteItem wanted = Expected(after);
        // Named members must take the new value and all others keep the old one. Versions 0 and 1
        // differ everywhere, so any wrong change shows.
        for (const QString& member : AllMembers) {
            const QVariant expected = Member(changed.contains(member) ? wanted : old, member);
            QVERIFY2(Member(items[0], member) == expected,
                     qPrintable(QStringLiteral("%1 is %2, expected %3")
                                    .arg(member, Member(items[0], member).toString(),
                                         expected.toString())));
        }
    }

    void aNewNoteTakesEveryValueWhateverTheMask() {
        const TAccount a = NewAccount();
        const auto row = NoteRow("N-1", 4);
        // The mask names only the reminder, yet the new note takes every value.
        QCOMPARE(Upload(a, {row}, {utAlert}), QByteArray("0"));
        const QVector<TNoteItem> items = Download(a);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0], Expected(row));
    }

    void deletionLeavesATombstoneAndAnUploadRevives() {
        const TAccount a = NewAccount();
        QCOMPARE(Upload(a, {NoteRow("D-1", 1)}), QByteArray("0"));
        QCOMPARE(Delete(a, "D-1"), QByteArray("0"));
        // An id the account never had gives -1.
        QCOMPARE(Delete(a, "D-unknown"), QByteArray("-1"));

        const auto gone = Find(Download(a), "D-1");
        QVERIFY(gone);
        QCOMPARE(gone->ShowNote, 0);
        QVERIFY(gone->NNote.isEmpty());
        // The refresh before editing gets nothing, so a copy still open
        // elsewhere keeps its text.
        QCOMPARE(Items(GetSingleRaw(a, "D-1").Body).size(), 0);

        // Another installation still had the note and edits it: the edit wins
        // over the deletion and the note comes back whole.
        const auto edited = NoteRow("D-1", 2, "typed after the deletion");
        // The mask names only the text, yet the comparison below needs every member of version 2.
        // The mask does not apply to a revived tombstone.
        QCOMPARE(Upload(a, {edited}, {utNote}), QByteArray("0"));
        const auto back = Find(Download(a), "D-1");
        QVERIFY(back);
        QCOMPARE(*back, Expected(edited));
        QCOMPARE(Items(GetSingleRaw(a, "D-1").Body).size(), 1);
    }

    void singleNoteAnswersThatNote() {
        const TAccount a = NewAccount();
        const auto wanted = NoteRow("G-2", 2);
        QCOMPARE(Upload(a, {NoteRow("G-1", 1), wanted, NoteRow("G-3", 3)}), QByteArray("0"));
        const THttpResult reply = GetSingleRaw(a, "G-2");
        QCOMPARE(reply.Status, 200);
        const QVector<TNoteItem> items = Items(reply.Body);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0], Expected(wanted));
        // An unknown id gives no NOTEITEM.
        QCOMPARE(Items(GetSingleRaw(a, "G-none").Body).size(), 0);
    }

    void attachmentsAreServedRawWithTheirDigest_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("mimeType");
        QByteArray audio;
        // 70000 bytes, more than 64 KiB, with a repeating pattern, so a cut or reordered transfer
        // is caught.
        for (int i = 0; i < 70000; ++i)
            audio += char(i * 7 % 256);
        QTest::newRow("audio") << 1 << audio << QByteArray("application/octet-stream");
        // Given with an explicit length of 16, so the embedded zero bytes are kept.
        QTest::newRow("picture") << 2 << QByteArray("\x89PNG\r\n\x1a\n\0\0 fake", 16)
                                 << QByteArray("image/png");
    }
    void attachmentsAreServedRawWithTheirDigest() {
        QFETCH(int, type);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, mimeType);
        const TAccount a = NewAccount();
        const QString path = QDir(FServer->DataDir()).filePath("attachment.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The phone application's part, while the server runs.
        const QString id =
            FServer
                ->RunCommand({"add-note", "--email",
                              QStringLiteral("notes%1@example.org").arg(FAccounts), "--type",
                              QString::number(type), "--file", path, "--text", "recorded"})
                .trimmed();
        QCOMPARE(FServer->LastExitCode(), 0);
        // The id printed by add-note must be 36 characters long.
        QCOMPARE(id.size(), 36);

        const auto item = Find(Download(a), id);
        QVERIFY(item);
        QCOMPARE(item->NoteType, type);
        QCOMPARE(item->NNote, QStringLiteral("recorded"));
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        // The note's VoiceMd5 is the lower-case hex MD5 of the stored file bytes.
        QCOMPARE(item->VoiceMd5, md5);

        const QString base =
            ServiceUrl(QStringLiteral("downloadfiles.php?userid=%1&userpass=%2&pcid=PC-2")
                           .arg(a.Id)
                           .arg(a.Digest));
        const THttpResult withType =
            HttpGet(QUrl(base + QStringLiteral("&notetype=%1&noteid=%2").arg(type).arg(id)));
        QCOMPARE(withType.Status, 200);
        QCOMPARE(withType.ContentType, mimeType);
        QCOMPARE(withType.Body, content);
        // The refresh before editing asks without the note type.
        QCOMPARE(HttpGet(QUrl(base + QStringLiteral("&noteid=%1").arg(id))).Body, content);
        QCOMPARE(
            HttpGet(QUrl(base + QStringLiteral("&notetype=%1&noteid=%2").arg(3 - type).arg(id)))
                .Status,
            404);
    }

    void anAccountNeverReachesAnotherAccountsNotes() {
        const TAccount a = NewAccount();
        const TAccount b = NewAccount();
        const auto mine = NoteRow("SHARED-ID", 1, "A's secret");
        QCOMPARE(Upload(a, {mine, NoteRow("A-ONLY", 2, "A's other note")}), QByteArray("0"));
        const QString audio = QDir(FServer->DataDir()).filePath("a.bin");
        QFile file(audio);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("A's recording");
        file.close();
        const QString attached =
            FServer
                ->RunCommand({"add-note", "--email",
                              QStringLiteral("notes%1@example.org").arg(FAccounts - 1), "--type",
                              "1", "--file", audio})
                .trimmed();
        QCOMPARE(FServer->LastExitCode(), 0);

        // B guesses A's ids: nothing to read, delete or download.
        QCOMPARE(Download(b).size(), 0);
        QCOMPARE(Items(GetSingleRaw(b, "A-ONLY").Body).size(), 0);
        // Deleting another account's note gives -1, as for an unknown id.
        QCOMPARE(Delete(b, "A-ONLY"), QByteArray("-1"));
        const QString files = ServiceUrl(
            QStringLiteral("downloadfiles.php?userid=%1&userpass=%2&pcid=P&notetype=1&noteid=%3")
                .arg(b.Id)
                .arg(b.Digest, attached));
        QCOMPARE(HttpGet(QUrl(files)).Status, 404);
        // B's history for A's id must not show A's text.
        QVERIFY(!History(b, "SHARED-ID").contains("secret"));

        // B's note with the very same id is B's own.
        const auto theirs = NoteRow("SHARED-ID", 5, "B's text");
        QCOMPARE(Upload(b, {theirs}, {utNote}), QByteArray("0"));
        // Uploading and then deleting under the same id touches only B's note.
        QCOMPARE(Delete(b, "SHARED-ID"), QByteArray("0"));

        const QVector<TNoteItem> forA = Download(a);
        // A sees its two uploads plus the attachment note, and its SHARED-ID note is unchanged.
        QCOMPARE(forA.size(), 3);
        QCOMPARE(Find(forA, "SHARED-ID").value_or(TNoteItem()), Expected(mine));
        QCOMPARE(Find(forA, "A-ONLY").value_or(TNoteItem()).ShowNote, 1);
        const QVector<TNoteItem> forB = Download(b);
        // B sees only its own tombstone.
        QCOMPARE(forB.size(), 1);
        QCOMPARE(forB[0].ShowNote, 0);
    }

    void refusedCredentialsAnswerMinusTwo_data() {
        // wrong: a digest of another password; unknown: an account number no test creates; other:
        // the second account's digest; empty: no digest at all.
        QTest::addColumn<QString>("who"); // which credential is sent
        QTest::newRow("wrong digest") << "wrong";
        QTest::newRow("unknown account") << "unknown";
        QTest::newRow("other account's digest") << "other";
        QTest::newRow("no credential") << "empty";
    }
    void refusedCredentialsAnswerMinusTwo() {
        QFETCH(QString, who);
        const TAccount a = NewAccount();
        const TAccount other = NewAccount();
        QCOMPARE(Upload(a, {NoteRow("R-1", 1)}), QByteArray("0"));
        const QByteArray before = GetNotesRaw(a).Body;

        TAccount bad = a;
        if (who == "wrong") bad.Digest = Digest("not the password");
        // 999999 is assumed to be higher than any number the suite hands out.
        if (who == "unknown") bad.Id = 999999;
        if (who == "other") bad.Digest = other.Digest;
        if (who == "empty") bad.Digest.clear();

        // Both a change to an existing note and a new note are refused with -2.
        QCOMPARE(Upload(bad, {NoteRow("R-1", 2)}), QByteArray("-2"));
        QCOMPARE(Upload(bad, {NoteRow("R-2", 2)}), QByteArray("-2"));
        QCOMPARE(GetNotesRaw(bad).Body, QByteArray("-2"));
        QCOMPARE(GetSingleRaw(bad, "R-1").Body, QByteArray("-2"));
        QCOMPARE(Delete(bad, "R-1"), QByteArray("-2"));
        const THttpResult file = HttpGet(QUrl(ServiceUrl(
            QStringLiteral("downloadfiles.php?userid=%1&userpass=%2&pcid=P&notetype=1&noteid=R-1")
                .arg(bad.Id)
                .arg(bad.Digest))));
        QCOMPARE(file.Body, QByteArray("-2"));
        int status = 0;
        QVERIFY(!History(bad, "R-1", &status).contains("text 1"));
        // The history page answers a refused credential with status 403 and without the note's
        // text.
        QCOMPARE(status, 403);

        // After all these refused requests, A's download is unchanged byte for byte.
        QCOMPARE(GetNotesRaw(a).Body, before);
    }

    void theRequestBodyIsCapped() {
        const TAccount a = NewAccount();
        // 8 MiB.
        const qint64 cap = 8 * 1024 * 1024;
        // Letters pass both encodings unchanged: the body is the note's size.
        const QByteArray shell = UploadBody(NotesXml({NoteRow("BIG", 1, "x")}));
        // The shell holds a one-letter note, so every extra letter adds exactly one body byte.
        const qsizetype room = cap - shell.size();

        const QByteArray overBody =
            UploadBody(NotesXml({NoteRow("BIG", 1, QString(room + 2, 'o'))}));
        // room + 2 letters add room + 1 bytes to the shell, giving cap + 1. For example, a shell
        // of 900 bytes gives room 8387708 and a body of 8388609.
        QCOMPARE(overBody.size(), cap + 1);
        const THttpResult over =
            HttpPost(QUrl(ServiceUrl(QStringLiteral("update_note.php?userid=%1&userpass=%2&pcid=P&"
                                                    "uploadfields=11111111111111111111&os=Windows")
                                         .arg(a.Id)
                                         .arg(a.Digest))),
                     overBody);
        // One byte over the cap gives 413 with body -1, and no note is stored.
        QCOMPARE(over.Status, 413);
        QCOMPARE(over.Body, QByteArray("-1"));
        QCOMPARE(Download(a).size(), 0);

        const QString fits(room + 1, 'f');
        // room + 1 letters fill the body to exactly the cap, and that upload must be stored in
        // full.
        QCOMPARE(UploadBody(NotesXml({NoteRow("BIG", 1, fits)})).size(), cap);
        QCOMPARE(Upload(a, {NoteRow("BIG", 1, fits)}), QByteArray("0"));
        const QVector<TNoteItem> items = Download(a);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].NNote, fits);
    }

    void badUploadsChangeNothing_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray good = NotesXml({NoteRow("B-1", 9, "changed")});
        // Cut 30 bytes before the end, so the XML is not closed.
        QTest::newRow("truncated") << UploadBody(good.left(good.size() - 30));
        // The root of a download instead of an upload.
        QTest::newRow("download root") << UploadBody(
            "<NOTES><NoteItem><id>B-1</id><mynote>changed</mynote></NoteItem></NOTES>");
        QTest::newRow("item without id")
            << UploadBody("<NoteList><NoteItem><id>B-1</id><mynote>changed</mynote></NoteItem>"
                          "<NoteItem><mynote>orphan</mynote></NoteItem></NoteList>");
        // The first item is fine but the second is not closed, so the upload is taken whole or not
        // at all.
        QTest::newRow("second item broken")
            << UploadBody("<NoteList><NoteItem><id>B-1</id><mynote>changed</mynote></NoteItem>"
                          "<NoteItem><id>B-2</id><mynote>new</mynote></NoteList>");
        // A document that declares an entity for the note text.
        QTest::newRow("entity declaration")
            << UploadBody("<?xml version=\"1.0\"?><!DOCTYPE NoteList [<!ENTITY e \"changed\">]>"
                          "<NoteList><NoteItem><id>B-1</id><mynote>&e;</mynote></NoteItem>"
                          "</NoteList>");
        QTest::newRow("nested element in a value")
            << UploadBody("<NoteList><NoteItem><id>B-1</id><mynote>a<b>changed</b></mynote>"
                          "</NoteItem></NoteList>");
        // Sent as is, not through UploadBody, so it does not decode into valid XML.
        QTest::newRow("broken escape") << QByteArray("%253CNoteList%25");
    }
    void badUploadsChangeNothing() {
        QFETCH(QByteArray, body);
        const TAccount a = NewAccount();
        QCOMPARE(Upload(a, {NoteRow("B-1", 1)}), QByteArray("0"));
        const QByteArray before = GetNotesRaw(a).Body;
        const THttpResult reply =
            HttpPost(QUrl(ServiceUrl(QStringLiteral("update_note.php?userid=%1&userpass=%2&pcid=P&"
                                                    "uploadfields=11111111111111111111&os=Windows")
                                         .arg(a.Id)
                                         .arg(a.Digest))),
                     body);
        // Every bad body gives -1, leaves the download unchanged, and adds no history entry.
        QCOMPARE(reply.Body, QByteArray("-1"));
        QCOMPARE(GetNotesRaw(a).Body, before);
        QCOMPARE(History(a, "B-1").count("class=\"note\""), 1);
    }

    void concurrentUploadsAreAllStored() {
        const TAccount a = NewAccount();
        QNetworkAccessManager manager;
        QVector<QNetworkReply*> replies;
        const QVector<QVector<QVariant>> rows = {NoteRow("C-1", 1), NoteRow("C-2", 2),
                                                 NoteRow("C-3", 3, "first writer"),
                                                 NoteRow("C-3", 4, "second writer")};
        for (const auto& row : rows) {
            QNetworkRequest request(
                QUrl(ServiceUrl(QStringLiteral("update_note.php?userid=%1&userpass=%2&pcid=P&"
                                               "uploadfields=11111111111111111111&os=Windows")
                                    .arg(a.Id)
                                    .arg(a.Digest))));
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            // All four posts are started before any reply is awaited, so they can reach the server
            // together. The last two write the same id.
            replies << manager.post(request, UploadBody(NotesXml({row})));
        }
        for (QNetworkReply* reply : replies) {
            // A reply that has already finished would never emit finished again, so the loop is
            // skipped for it.
            if (!reply->isFinished()) {
                QEventLoop loop;
                connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
            }
            QCOMPARE(reply->readAll(), QByteArray("0"));
            delete reply;
        }
        const QVector<TNoteItem> items = Download(a);
        QCOMPARE(items.size(), 3);
        QCOMPARE(Find(items, "C-1").value_or(TNoteItem()), Expected(rows[0]));
        QCOMPARE(Find(items, "C-2").value_or(TNoteItem()), Expected(rows[1]));
        // Whichever came first made the note; the other changed it.
        const auto shared = Find(items, "C-3");
        QVERIFY(shared);
        // The first writer's values stay for members that cannot change, and the second writer's
        // values win for the changeable ones.
        auto madeThenChanged = [&](const TNoteItem& made, const TNoteItem& changed) {
            for (const QString& member : AllMembers)
                if (Member(*shared, member) !=
                    Member(Changeable.contains(member) ? changed : made, member))
                    return false;
            return true;
        };
        QVERIFY(madeThenChanged(Expected(rows[2]), Expected(rows[3])) ||
                madeThenChanged(Expected(rows[3]), Expected(rows[2])));
        const QByteArray history = History(a, "C-3");
        // Both texts are in the history, so neither write was lost.
        QVERIFY(history.contains("first writer"));
        QVERIFY(history.contains("second writer"));
    }

    void historyListsEveryTextNewestFirst() {
        const TAccount a = NewAccount();
        for (const char* text : {"first <b>draft</b>", "second & last", "second & last"})
            QCOMPARE(Upload(a, {NoteRow("H-1", 1, QString::fromUtf8(text))}, {utNote}),
                     QByteArray("0"));
        int status = 0;
        const QString page = QString::fromUtf8(History(a, "H-1", &status));
        QCOMPARE(status, 200);
        QCOMPARE(page.count("class=\"note\""), 2); // the same text twice is kept once
        const qsizetype second = page.indexOf("second &amp; last");
        const qsizetype first = page.indexOf("first &lt;b&gt;draft&lt;/b&gt;");
        // Newest first: the second text comes before the first, and both are HTML-escaped.
        QVERIFY(second > 0 && first > second);
        QVERIFY(!page.contains("<b>draft"));
        // Each entry shows a date and time as YYYY-MM-DD hh:mm:ss.
        QVERIFY(page.contains(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    }

    void serviceInformationNamesThePushServer() {
        const THttpResult info = HttpGet(QUrl(FServer->NoteSiteUrl() + "/pimonote.xml"));
        QCOMPARE(info.Status, 200);
        QXmlStreamReader reader(info.Body);
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name().toString(), QStringLiteral("basicinfo"));
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name().toString(), QStringLiteral("asyncserver"));
        // With no --public-address, the push server is given as 127.0.0.1.
        QCOMPARE(reader.readElementText(), QStringLiteral("127.0.0.1"));

        // A second server started with --public-address must publish that address instead.
        TServerProcess published({"--public-address", "192.0.2.7"});
        QVERIFY2(published.IsRunning(), qPrintable(published.ErrorText()));
        QVERIFY(HttpGet(QUrl(published.NoteSiteUrl() + "/pimonote.xml"))
                    .Body.contains("<asyncserver>192.0.2.7</asyncserver>"));
    }
};

PIMO_TEST_MAIN(TestServerNotes)
#include "test_server_notes.moc"
