#pragma once
// Rows read by a store query: column names in the statement's order and one
// value list per row. A null value is an invalid QVariant.

#include <QStringList>
#include <QVariant>
#include <QVector>

struct TQueryResult {
    bool Open = false;
    QStringList Columns;
    QVector<QVector<QVariant>> Rows;

    int ColumnIndex(const QString& name) const {
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    // Null integers read 0 and null texts read "".
    int Int(int row, const QString& name) const {
        const int c = ColumnIndex(name);
        return c < 0 || Rows[row][c].isNull() ? 0 : Rows[row][c].toInt();
    }
    QString Text(int row, const QString& name) const {
        const int c = ColumnIndex(name);
        return c < 0 || Rows[row][c].isNull() ? QString() : Rows[row][c].toString();
    }
};
