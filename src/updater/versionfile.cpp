/*
 * Parses the XML version manifest into TFileVersionData and compares two manifests.
 * ReadVersionData reads the root's attributes, sizes FileData from FileCount and hands each FILE
 * child to ReadFileEntry to fill one item. DecideUpdate then matches server entries against local
 * ones by name to list the rows to update.
 */
#include "versionfile.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// The text of the element the reader stands on; nested markup is skipped.
QString ElementText(QXmlStreamReader& xml) {
    return xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
}

// With a null item every child is skipped, which still consumes the entry up to its end tag, so
// the caller's loop stays in step.
void ReadFileEntry(QXmlStreamReader& xml, TFileItem* item) {
    // Each child is taken once, the first of its name, matched exactly.
    bool seen[8] = {};
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        int slot = -1;
        if (name == QLatin1String("srcFile"))
            slot = 0;
        else if (name == QLatin1String("DestFile"))
            slot = 1;
        else if (name == QLatin1String("FileVersion"))
            slot = 2;
        else if (name == QLatin1String("FileSize"))
            slot = 3;
        else if (name == QLatin1String("SlientUpdate"))
            slot = 4;
        else if (name == QLatin1String("AutoRun"))
            slot = 5;
        else if (name == QLatin1String("MD5Value"))
            slot = 6;
        else if (name == QLatin1String("SHA256Value"))
            slot = 7;
        if (slot < 0 || seen[slot] || !item) {
            xml.skipCurrentElement();
            continue;
        }
        seen[slot] = true;
        const QString text = ElementText(xml);
        switch (slot) {
        case 0:
            item->srcFileName = text;
            break;
        case 1:
            item->dstFileName = text;
            break;
        case 2:
            item->FileVersion = text;
            break;
        case 3:
            item->FileSize = text;
            break;
        case 4:
            // Only the exact text Y means true; y, Yes or an empty element give false.
            item->SlientUpdate = text == QLatin1String("Y");
            break;
        case 5:
            item->AutoRun = text == QLatin1String("Y");
            break;
        case 6:
            item->MD5Value = text;
            break;
        case 7:
            item->SHA256Value = text;
            break;
        }
    }
}

} // namespace

bool ReadVersionData(const QByteArray& bytes, TFileVersionData& data) {
    QXmlStreamReader xml(bytes);
    // The root element may have any name; a document without one fails.
    if (!xml.readNextStartElement()) return false;

    const QXmlStreamAttributes attrs = xml.attributes();
    if (!attrs.hasAttribute(QLatin1String("FileCount"))) return false;
    bool ok = false;
    const int count = attrs.value(QLatin1String("FileCount")).toInt(&ok);
    // A FileCount that is not an integer, is negative or exceeds kMaxManifestFiles fails, so
    // "abc", "-1" and "100001" all return false, while "0" gives an empty list.
    if (!ok || count < 0 || count > kMaxManifestFiles) return false;
    data.FileCount = count;
    data.NecessaryUpdate = attrs.value(QLatin1String("NecessaryUpdate")) == QLatin1String("Y");
    if (attrs.hasAttribute(QLatin1String("UpdateSilent")))
        data.SilentUpdate = attrs.value(QLatin1String("UpdateSilent")) == QLatin1String("Y");
    data.FileData = TFileData(count);
    // The value is not checked: a PackVersion that is not a number reads as 0, the same as a
    // missing one.
    data.Version = attrs.hasAttribute(QLatin1String("PackVersion"))
                       ? attrs.value(QLatin1String("PackVersion")).toInt()
                       : 0;

    int index = 0;
    while (xml.readNextStartElement()) {
        if (xml.name().compare(QLatin1String("FILE"), Qt::CaseInsensitive) != 0) {
            xml.skipCurrentElement();
            continue;
        }
        // The index grows for every FILE, so each entry beyond FileCount gets a null item and is
        // parsed only to be dropped.
        ReadFileEntry(xml, index < count ? &data.FileData[index] : nullptr);
        ++index;
    }
    // The rest of the document must be well-formed too.
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

bool ReadVersionFile(const QString& fileName, TFileVersionData& data) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return ReadVersionData(f.readAll(), data);
}

void ClearVersionData(TFileVersionData& data) {
    data.FileCount = 0;
    data.Version = 0;
    data.SilentUpdate = false;
    data.NecessaryUpdate = false;
    data.FileData.clear();
}

QString ServerVerFileName(const QString& updateRoot) {
    QString name = updateRoot;
    name.remove(QLatin1Char(':'));
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1String("http"));
    return name + QLatin1String(".serverfilever.xml");
}

TUpdateDecision DecideUpdate(const TFileVersionData& local, const TFileVersionData& server,
                             const QString& ignoreVersion, QList<TUpdateRow>* rows) {
    rows->clear();
    // An equal package version does not skip, so the files are still compared.
    if (server.Version < local.Version) return TUpdateDecision::Skip;
    // ignoreVersion must equal the decimal text exactly: version 12 is skipped for "12" but not
    // for " 12".
    if (QString::number(server.Version) == ignoreVersion) return TUpdateDecision::Skip;
    for (const TFileItem& s : server.FileData) {
        bool known = false;
        // Every local entry of that name counts, not only the first.
        for (const TFileItem& l : local.FileData) {
            if (l.srcFileName != s.srcFileName) continue;
            known = true;
            // Example: a server entry at version 2 whose name matches two local entries at
            // versions 1 and 2 adds one row, for the entry at 1.
            if (l.FileVersion == s.FileVersion) continue;
            rows->append({l.srcFileName, l.FileVersion, s.FileVersion, s.FileSize, s.MD5Value,
                          s.SHA256Value});
        }
        // A file that only the server lists gets a row with the server's version in both columns;
        // files listed only locally never become rows.
        if (!known)
            rows->append({s.srcFileName, s.FileVersion, s.FileVersion, s.FileSize, s.MD5Value,
                          s.SHA256Value});
    }
    return rows->isEmpty() ? TUpdateDecision::UpToDate : TUpdateDecision::Update;
}
