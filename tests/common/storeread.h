#pragma once
// Reads of the note store for tests: a read that fails ends the test at once,
// so a test can never mistake a failed read for "no such note".

#include "core/notestore.h"

#include <QtTest>
#include <optional>

namespace PimoTest {

inline std::optional<TNoteRow> ReadRow(TNoteStore& store, const QString& id) {
    std::optional<TNoteRow> row;
    if (!store.ReadNote(id, row)) qFatal("store read failed: %s", qPrintable(store.LastError()));
    return row;
}

inline QVector<TNoteRow> ReadVisible(TNoteStore& store) {
    QVector<TNoteRow> rows;
    if (!store.ReadVisibleNotes(rows))
        qFatal("store read failed: %s", qPrintable(store.LastError()));
    return rows;
}

inline QVector<THiddenNote> ReadHidden(TNoteStore& store) {
    QVector<THiddenNote> notes;
    if (!store.ReadHiddenNotes(notes))
        qFatal("store read failed: %s", qPrintable(store.LastError()));
    return notes;
}

} // namespace PimoTest
