/*
 * Each text in languagetable.inc expands into a getter and a field of the class, a Table entry and
 * a FieldOf pointer-to-member, all in the same order. Index i of Table therefore names the field
 * that FieldOf[i] points at. Loading, defaults and lookups by name all walk Table and write
 * through FieldOf, and PropertyIndex maps lower-cased names to those indices.
 */
#include "languageobject.h"

#include "core/inifile.h"

#include <QFileInfo>
#include <QHash>

QString TLanguageObject::*const TLanguageObject::FieldOf[] = {
#define PIMO_TEXT(Section, Key, DefaultText) &TLanguageObject::F##Section##Key,
#include "languagetable.inc"
#undef PIMO_TEXT
};

namespace {

// Property names match without regard to case, as section and key names do.
const QHash<QString, int>& PropertyIndex() {
    // Built once on first use; when two entries share a property name, insert keeps the later
    // index.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const QList<TLanguageEntry>& table = TLanguageObject::Table();
        for (int i = 0; i < table.size(); ++i)
            h.insert(table[i].PropertyName().toLower(), i);
        return h;
    }();
    return index;
}

} // namespace

const QList<TLanguageEntry>& TLanguageObject::Table() {
    static const QList<TLanguageEntry> table = {
#define PIMO_TEXT(Section, Key, DefaultText)                                                       \
    {QStringLiteral(#Section), QStringLiteral(#Key), QString::fromUtf8(DefaultText)},
#include "languagetable.inc"
#undef PIMO_TEXT
    };
    return table;
}

void TLanguageObject::LoadSettings(const TIniFile* ini) {
    if (!ini) return;
    const QList<TLanguageEntry>& table = Table();
    for (int i = 0; i < table.size(); ++i)
        this->*FieldOf[i] = ini->ReadString(table[i].Section, table[i].Key, table[i].Default);
}

void TLanguageObject::LoadFromFile(const QString& fileName) {
    const TIniFile ini(fileName);
    LoadSettings(&ini);
}

void TLanguageObject::LoadDefaults() {
    const QList<TLanguageEntry>& table = Table();
    for (int i = 0; i < table.size(); ++i)
        this->*FieldOf[i] = table[i].Default;
}

QString TLanguageObject::Text(const QString& propertyName) const {
    // Lower-cased on both sides, so "othersbtnok_caption" finds the same text as the mixed-case
    // name.
    const int i = PropertyIndex().value(propertyName.toLower(), -1);
    return i < 0 ? QString() : this->*FieldOf[i];
}

bool TLanguageObject::SetText(const QString& propertyName, const QString& value) {
    const int i = PropertyIndex().value(propertyName.toLower(), -1);
    if (i < 0) return false;
    this->*FieldOf[i] = value;
    return true;
}

bool LoadLanguage(TLanguageObject* lang, const QString& appPath, const QString& languageName) {
    if (!lang) return false;
    // appPath is joined as given and must end in a separator: "C:/app/" and "en" give
    // "C:/app/languages/en.lng".
    const QString fileName =
        appPath + QStringLiteral("languages/") + languageName + QStringLiteral(".lng");
    if (QFileInfo(fileName).isFile()) {
        lang->LoadFromFile(fileName);
        return true;
    }
    lang->LoadDefaults();
    return false;
}

QString FormatLangText(const QString& pattern, const QString& value) {
    QString text = pattern;
    // Only the first %s is replaced; a pattern without one comes back unchanged, and a %s inside
    // value is not expanded again.
    const int at = text.indexOf(QLatin1String("%s"));
    if (at >= 0) text.replace(at, 2, value);
    return text;
}
