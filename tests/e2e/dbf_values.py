# Prints what python3-dbfread makes of every record of a table, one line per record,
# the fields' values separated by tabs, each in the form the door shows it: text
# without trailing blanks, numbers with their field's decimals, dates as "YY/MM/DD
# (Y/M/D)" (four digits for years outside 1900-1999), date and time with the time
# behind, a null value empty, a memo's text as its field line starts it (line ends and
# tabs as spaces, cut to 59 characters and "..." when longer than 62), a memo of a table
# whose memo file is missing as "<memo file missing>" (empty when the field points to
# none), pictures and objects as "<memo>". Records marked for deletion are printed
# too, behind "*".
import sys
from datetime import date, datetime
from decimal import Decimal

import dbfread


def shown_date(d):
    y = d.year
    year = "%02d" % (y - 1900) if 1900 <= y <= 1999 else "%04d" % y
    return "%s/%02d/%02d (Y/M/D)" % (year, d.month, d.day)


def memo_start(text):
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    text = text.replace("\r\n", " ").replace("\r", " ").replace("\n", " ").replace("\t", " ")
    return text[:59] + "..." if len(text) > 62 else text


def shown(field, value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, datetime):
        return shown_date(value) + " %02d:%02d:%02d" % (value.hour, value.minute, value.second)
    if isinstance(value, date):
        return shown_date(value)
    if field.type == "Y":
        return "%.4f" % Decimal(value)
    if isinstance(value, float) or field.type in "NFB":
        return "%.*f" % (field.decimal_count, value)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, bytes):
        return value.decode("latin-1").rstrip()
    return str(value).rstrip()


table = dbfread.DBF(sys.argv[1], ignore_missing_memofile=True, char_decode_errors="replace",
                    encoding="latin-1")
raw = dbfread.DBF(sys.argv[1], ignore_missing_memofile=True, raw=True)
missing = table.memofilename is None
fields = [f for f in table.fields if f.name != "_NullFlags"]
for (records, raws), mark in (((table.records, raw.records), ""), ((table.deleted, raw.deleted), "*")):
    for record, bytes_of in zip(records, raws):
        values = []
        for f in fields:
            if f.type == "M":
                pointer = bytes_of[f.name]
                if missing:
                    values.append("" if pointer.strip(b" \0") == b"" else "<memo file missing>")
                else:
                    values.append(memo_start(record[f.name] or ""))
            elif f.type in "GPWQV":
                values.append("<memo>")
            else:
                values.append(shown(f, record[f.name]))
        print(mark + "\t".join(values))
