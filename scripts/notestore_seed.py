"""A note store made the way the note program makes it, filled with given notes.

Used by scripts/screenshot.sh and bench/bench_startup.py to start the program
on chosen notes. Standard library only.
"""

import sqlite3
import uuid

SCHEMA = """
CREATE TABLE notes (
 id TEXT, mynote TEXT,
 form_x INTEGER, form_y INTEGER, form_w INTEGER, form_h INTEGER,
 form_trans INTEGER, fontcolor INTEGER, fontsize INTEGER,
 fontname TEXT, fontbold INTEGER, alerttype INTEGER,
 alertvalue1 TEXT, alertvalue2 TEXT, alertvalue3 TEXT,
 shownote INTEGER, commited INTEGER, ctime TEXT,
 istopmost INTEGER DEFAULT 0, bgcolorindex INTEGER DEFAULT 0,
 showaslist INTEGER DEFAULT 0, notetype INTEGER DEFAULT 0,
 filemd5 VARCHAR(50), autoheight INTEGER DEFAULT 0,
 ishiddenmode INTEGER DEFAULT 0, hiddenpos INTEGER DEFAULT 0,
 hiddenposx INTEGER DEFAULT 0, hiddenposy INTEGER DEFAULT 0);
CREATE INDEX notes_id ON notes(id);
"""

# Every column a note may set, with the value it has when not given.
DEFAULTS = {
    "mynote": "", "form_x": 10, "form_y": 10, "form_w": 220, "form_h": 100,
    "form_trans": 230, "fontcolor": 0, "fontsize": 10, "fontname": "DejaVu Sans",
    "fontbold": 0, "alerttype": 0, "alertvalue1": "", "alertvalue2": "", "alertvalue3": "",
    "shownote": 1, "commited": 1, "ctime": "2024-03-04 09:00:00", "istopmost": 0,
    "bgcolorindex": 0, "showaslist": 0, "notetype": 0, "filemd5": "", "autoheight": 0,
    "ishiddenmode": 0, "hiddenpos": 0, "hiddenposx": 0, "hiddenposy": 0,
}


def write_store(path, notes):
    """Creates the store at path holding the notes (dicts of column values)."""
    columns = ["id"] + list(DEFAULTS)
    sql = (f"INSERT INTO notes ({', '.join(columns)}) "
           f"VALUES ({', '.join('?' for _ in columns)})")
    db = sqlite3.connect(path)
    try:
        db.executescript(SCHEMA)
        rows = []
        for note in notes:
            values = dict(DEFAULTS, **note)
            rows.append([str(uuid.uuid4()).upper()] + [values[c] for c in DEFAULTS])
        db.executemany(sql, rows)
        db.commit()
    finally:
        db.close()
