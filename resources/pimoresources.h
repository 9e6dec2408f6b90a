#pragma once
// The program's built-in pictures: the note menu's icons under ":/icons/"
// (":/icons/actAddNewNote.svg", ...), one per menu action that shows an icon.

// A static library's resources are only registered when the program asks for
// them: call this once in main(), after the QApplication exists and before
// the first window is built.
void InitPimoResources();
