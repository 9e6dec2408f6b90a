#pragma once
// The texts of the note program's windows, loaded once at start from the
// language file named in the settings. Each window copies its texts from here
// while it is created; the language does not change while the program runs.

#include <QList>
#include <QString>

class TIniFile;

// One text of a language file: where it stands and what it says when the file
// does not give it.
struct TLanguageEntry {
    QString Section;
    QString Key;
    QString Default;

    // The property that holds the text: the section name followed by the key.
    QString PropertyName() const { return Section + Key; }
};

class TLanguageObject {
public:
    TLanguageObject() = default;
    TLanguageObject(const TLanguageObject&) = delete;
    TLanguageObject& operator=(const TLanguageObject&) = delete;

    // Reads every text in file order; a key the file lacks takes its default.
    void LoadSettings(const TIniFile* ini);
    void LoadFromFile(const QString& fileName);
    void LoadDefaults();

    // The text of a property such as "OthersbtnOK_Caption"; empty for an unknown name.
    QString Text(const QString& propertyName) const;
    // Returns false for an unknown name.
    bool SetText(const QString& propertyName, const QString& value);

    // Every text of a language file, in file order.
    static const QList<TLanguageEntry>& Table();

#define PIMO_TEXT(Section, Key, DefaultText)                                                       \
    QString Section##Key() const {                                                                 \
        return F##Section##Key;                                                                    \
    }
#include "languagetable.inc"
#undef PIMO_TEXT

private:
    static QString TLanguageObject::*const FieldOf[];

#define PIMO_TEXT(Section, Key, DefaultText) QString F##Section##Key;
#include "languagetable.inc"
#undef PIMO_TEXT
};

// Loads appPath + "languages/" + languageName + ".lng". Without that file every
// text takes its default, so no window is left with empty titles and buttons,
// and the result is false.
bool LoadLanguage(TLanguageObject* lang, const QString& appPath, const QString& languageName);

// Puts value in place of the first "%s" of a text of the language file.
QString FormatLangText(const QString& pattern, const QString& value);
